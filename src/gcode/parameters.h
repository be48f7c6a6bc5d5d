// The parameters a program sets and reads: numbered #1..#5399 (0 until set)
// and named #<name> (an error to read before it is set).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ketrun::gcode {

class Parameters {
public:
    static constexpr int highest = 5399;

    Parameters() { numbered_.fill(0.0); }

    // False when `number` is outside 1..highest.
    bool get(int number, double& value) const;
    bool set(int number, double value);
    // False when the name has no value yet.
    bool get(std::string_view name, double& value) const;
    void set(std::string_view name, double value) { named_[std::string(name)] = value; }
    bool exists(std::string_view name) const { return named_.find(name) != named_.end(); }

private:
    std::array<double, highest + 1> numbered_;
    // Looked up by string_view without building a string.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, double, NameHash, std::equal_to<>> named_;
};

}  // namespace ketrun::gcode
