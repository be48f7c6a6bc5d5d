// Words given as parameters or expressions ("Z#1", "X[#1*2]") written as
// their values, for firmware without parameters. The values come from the
// reader's interpreter, which reads the assignments as the machine would;
// they are written with as many decimals as the file writes elsewhere (the
// chain's FileModes), or in millimetres where the job is converted from inches.
#include "processing/line_rewrite.h"

#include "gcode/expression.h"
#include "gcode/interpreter.h"
#include "processing/inch_to_mm.h"

#include <algorithm>
#include <charconv>

namespace ketrun {
namespace {

class NoMoves : public gcode::MoveSink {
public:
    void move(const gcode::Move&) override {}
};

// The value as the shortest text that reads back as the same number, in
// fixed notation, with at least `decimals` digits after the point.
std::string number_text(double value, int decimals)
{
    if (value == 0)
        value = 0;  // no "-0"
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    std::string text(digits, result.ptr);
    const std::size_t point = text.find('.');
    const int have = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    if (have < decimals) {
        if (point == std::string::npos)
            text += '.';
        text.append(static_cast<std::size_t>(decimals - have), '0');
    }
    return text;
}

class ParameterValues : public LineRewrite {
public:
    ParameterValues(FitCounts& counts, InchToMm* units, const FileModes& modes)
        : counts_(counts), units_(units), modes_(modes)
    {
    }
    unsigned hooks() const noexcept override { return fits; }
    unsigned needs() const noexcept override { return holds_values; }

    bool fit(FittedLine& line) override
    {
        const gcode::Block& b = line.block();
        for (const gcode::Word& w : b.words) {
            if (!w.computed || line.claimed(w.begin, w.end))
                continue;
            double value = 0;
            const std::string_view expression(b.code.data() + w.value_begin, w.value_end - w.value_begin);
            if (!gcode::evaluate(expression, interpreter_.parameters(), value, error_))
                continue;  // the reader skips the line too; the check reports it
            std::string text = units_ ? units_->word_text(w, value) : std::string();
            line.converted_units = line.converted_units || !text.empty();
            if (text.empty()) {
                text.assign(1, w.letter);
                text += number_text(value, modes_.decimals);
            }
            line.replace(w.begin, w.end, std::move(text));
            ++counts_.values;
        }
        // Assignments take effect at the end of their line, after its values were read.
        if (!b.assignments.empty())
            interpreter_.read_line(line.text(), {});
        return false;
    }

private:
    FitCounts& counts_;
    InchToMm* units_;
    const FileModes& modes_;
    NoMoves no_moves_;
    gcode::Warnings warnings_;
    gcode::Interpreter interpreter_{no_moves_, warnings_};
    std::string error_;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_parameter_values(FitCounts& counts, InchToMm* units, const FileModes& modes)
{
    return std::make_unique<ParameterValues>(counts, units, modes);
}

}  // namespace ketrun
