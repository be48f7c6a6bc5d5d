/*
 * Computes values straight from the text, with no tree in between: a recursive descent moves one
 * index forward and passes each result back through a reference. operand() reads one value with
 * its signs, bracketed() hands the inside of brackets to binary(), which joins operands by
 * precedence, and functions and parameters lead back to operand() or bracketed(). A method that
 * fails returns false, and fail() keeps the first reason found. An Evaluator serves one text, as
 * its index starts at zero and isn't reset.
 */
#include "gcode/expression.h"

#include "gcode/lexer.h"

#include <cmath>
#include <numbers>

namespace ketrun::gcode {
namespace {

// Degrees in one radian, about 57.2958: results of the arc functions are multiplied by it,
// arguments of SIN, COS and TAN divided by it.
constexpr double degrees = 180.0 / std::numbers::pi;
// EQ and NE take numbers closer than this as equal, as LinuxCNC does.
constexpr double equal_tolerance = 0.0001;

enum class Op { none, power, times, divide, mod, plus, minus, eq, ne, gt, ge, lt, le, and_, or_, xor_ };

// A higher number binds tighter, so [2*3**2] is 2 * 9. The -1 of none is below the lowest level
// binary() is called with, 0.
int precedence(Op op)
{
    switch (op) {
    case Op::power: return 4;
    case Op::times: case Op::divide: case Op::mod: return 3;
    case Op::plus: case Op::minus: return 2;
    case Op::eq: case Op::ne: case Op::gt: case Op::ge: case Op::lt: case Op::le: return 1;
    case Op::and_: case Op::or_: case Op::xor_: return 0;
    case Op::none: break;
    }
    return -1;
}

// Halves away from zero, computed as LinuxCNC computes it: x + 0.5 first, so
// the largest double below 0.5 rounds to 1.
double round_half_away(double x)
{
    // From 2^52 up, adding 0.5 could itself round to a neighbour: 4503599627370497 + 0.5 would
    // become 4503599627370498.
    if (std::fabs(x) >= 4503599627370496.0)  // 2^52: already a whole number
        return x;
    return std::trunc(x + (x < 0 ? -0.5 : 0.5));
}

class Evaluator {
public:
    // Keeps a view of the text and references to the other two, so all three must outlive the
    // evaluator.
    Evaluator(std::string_view text, const Parameters& parameters, std::string& error)
        : s_(text), p_(parameters), error_(error)
    {
    }

    // Starts at operand(), not binary(), so operators count only inside brackets: "1+2" stops
    // after the 1 and fails on what is left, while "[1+2]" gives 3.
    bool whole(double& value)
    {
        if (!operand(value))
            return false;
        if (i_ != s_.size())
            return fail("bad character in a value");
        return true;
    }

    // "#..." at i_ (after the '#'): the parameter's number or name.
    bool reference(ParameterRef& ref)
    {
        if (peek() == '<') {
            const std::size_t close = s_.find('>', i_);
            if (close == std::string_view::npos)
                return fail("bad parameter name");
            // The name is a view into the text, not a copy, without its angle brackets.
            ref.name = s_.substr(i_ + 1, close - i_ - 1);
            i_ = close + 1;
            return true;
        }
        double number = 0;
        // The number may itself be computed: in "##1" it is what parameter 1 holds, in "#[#1+2]"
        // the value of the brackets.
        if (peek() == '#' || peek() == '[') {
            if (!operand(number))
                return false;
        } else {
            const std::size_t start = i_;
            while (i_ < s_.size() && ((s_[i_] >= '0' && s_[i_] <= '9') || s_[i_] == '.'))
                ++i_;
            if (i_ == start)
                return fail("bad parameter");
            std::int8_t decimals = 0;
            if (!parse_number(s_.substr(start, i_ - start), number, decimals))
                return fail("bad parameter");
        }
        // A computed number may miss a whole one by up to 0.0001: 3.00002 is taken as 3, 3.5 is
        // refused. The range is tested before the cast, which is undefined for a value no int can
        // hold.
        const double rounded = std::round(number);
        if (std::fabs(number - rounded) > 1e-4 || rounded < 1 || rounded > Parameters::highest)
            return fail("parameter number out of range");
        ref.number = static_cast<int>(rounded);
        return true;
    }

    bool at_end() const { return i_ == s_.size(); }

private:
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool fail(const char* why)
    {
        // The innermost failure speaks first and callers that fail in turn don't replace its
        // reason: ATAN[1]/[1/0] says "division by zero", not "ATAN needs [y]/[x]".
        if (error_.empty())
            error_ = why;
        return false;
    }

    // Counts one level for as long as a call of operand() or binary() lasts, whichever return ends
    // it. A pair of brackets takes two levels, so 31 pairs around a number reach level 63 and a
    // 32nd pair is refused.
    struct Depth {
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
        int& d;
    };

    bool operand(double& value)
    {
        Depth guard(depth_);
        if (depth_ > max_expression_depth)
            return fail("expression nested too deeply");
        const char c = peek();
        // A sign belongs to the operand and applies before any operator: [-2**2] is 4. Signs may
        // be repeated, each taking a level of depth.
        if (c == '+' || c == '-') {
            ++i_;
            if (!operand(value))
                return false;
            if (c == '-')
                value = -value;
            return true;
        }
        if (c == '[')
            return bracketed(value);
        if (c == '#') {
            ++i_;
            return parameter(value);
        }
        if (c >= 'A' && c <= 'Z')
            return function(value);
        return number(value);
    }

    bool number(double& value)
    {
        const std::size_t start = i_;
        while (i_ < s_.size() && ((s_[i_] >= '0' && s_[i_] <= '9') || s_[i_] == '.'))
            ++i_;
        std::int8_t decimals = 0;
        if (i_ == start || !parse_number(s_.substr(start, i_ - start), value, decimals))
            return fail("bad number");
        return true;
    }

    bool parameter(double& value)
    {
        ParameterRef ref;
        if (!reference(ref))
            return false;
        if (!ref.name.empty()) {
            if (!p_.get(ref.name, value))
                return fail("named parameter not defined");
            return true;
        }
        // reference() has already held the number to 1 up to Parameters::highest.
        p_.get(ref.number, value);
        return true;
    }

    bool bracketed(double& value)
    {
        ++i_;  // '['
        if (!binary(value, 0))
            return false;
        if (peek() != ']')
            return fail("missing ']'");
        ++i_;
        return true;
    }

    // Precedence climbing: operators at `min_level` or above, left to right.
    bool binary(double& value, int min_level)
    {
        Depth guard(depth_);
        if (depth_ > max_expression_depth)
            return fail("expression nested too deeply");
        if (!operand(value))
            return false;
        for (;;) {
            // An operator that binds too loosely for this call is put back, for a caller with a
            // lower level to read again.
            const std::size_t before = i_;
            const Op op = read_operator();
            const int level = precedence(op);
            if (op == Op::none || level < min_level) {
                i_ = before;
                return true;
            }
            double right = 0;
            // Asking for level + 1 on the right groups equal operators from the left: [10-3-2]
            // takes the 3 alone, gives 7, then 5, and [2**3**2] is 64. In [2+3*4] the right side
            // reads on and brings back 12, for 14.
            if (!binary(right, level + 1))
                return false;
            if (!apply(op, value, right))
                return false;
        }
    }

    Op read_operator()
    {
        // The first match wins, so "**" must stand before "*", or a power would read as a product
        // followed by a stray "*".
        static constexpr struct {
            std::string_view text;
            Op op;
        } operators[] = {{"**", Op::power}, {"*", Op::times}, {"/", Op::divide}, {"MOD", Op::mod},
                         {"+", Op::plus},   {"-", Op::minus}, {"EQ", Op::eq},    {"NE", Op::ne},
                         {"GT", Op::gt},    {"GE", Op::ge},   {"LT", Op::lt},    {"LE", Op::le},
                         {"AND", Op::and_}, {"OR", Op::or_},  {"XOR", Op::xor_}};
        const std::string_view rest = s_.substr(i_);
        for (const auto& candidate : operators) {
            if (rest.substr(0, candidate.text.size()) == candidate.text) {
                i_ += candidate.text.size();
                return candidate.op;
            }
        }
        return Op::none;
    }

    bool apply(Op op, double& a, double b)
    {
        switch (op) {
        case Op::power:
            if (a < 0 && std::floor(b) != b)
                return fail("negative number raised to a non-integer power");
            a = std::pow(a, b);
            break;
        case Op::times: a *= b; break;
        case Op::divide:
            if (b == 0)
                return fail("division by zero");
            a /= b;
            break;
        case Op::mod:
            if (b == 0)
                return fail("division by zero");
            // fmod() takes the sign of a; adding |b| makes a negative remainder positive: -7 MOD 3
            // goes from -1 to 2.
            a = std::fmod(a, b);
            if (a < 0)
                a += std::fabs(b);
            break;
        case Op::plus: a += b; break;
        case Op::minus: a -= b; break;
        // Comparisons leave 1 or 0. Only EQ and NE have the tolerance, so 1.00005 is both EQ 1 and
        // GT 1.
        case Op::eq: a = std::fabs(a - b) < equal_tolerance; break;
        case Op::ne: a = std::fabs(a - b) >= equal_tolerance; break;
        case Op::gt: a = a > b; break;
        case Op::ge: a = a >= b; break;
        case Op::lt: a = a < b; break;
        case Op::le: a = a <= b; break;
        case Op::and_: a = (a != 0) && (b != 0); break;
        case Op::or_: a = (a != 0) || (b != 0); break;
        case Op::xor_: a = (a != 0) != (b != 0); break;
        case Op::none: break;
        }
        // Catches overflow, and such cases as 0 to the power -1, which pow() makes infinite.
        if (!std::isfinite(a))
            return fail("value out of range");
        return true;
    }

    bool function(double& value)
    {
        const std::size_t open = s_.find('[', i_);
        if (open == std::string_view::npos)
            return fail("unknown function");
        const std::string_view name = s_.substr(i_, open - i_);
        i_ = open;
        // This comes before the argument is evaluated, since reading a parameter that isn't
        // defined would fail.
        if (name == "EXISTS")
            return exists(value);
        double x = 0;
        if (!bracketed(x))
            return false;
        // ATAN takes two bracketed arguments, whose signs choose the quadrant: ATAN[1]/[-1] is
        // 135, where the quotient alone would give -45.
        if (name == "ATAN") {
            if (peek() != '/')
                return fail("ATAN needs [y]/[x]");
            ++i_;
            double y = x, xx = 0;
            if (peek() != '[' || !bracketed(xx))
                return fail("ATAN needs [y]/[x]");
            value = std::atan2(y, xx) * degrees;
            return true;
        }
        return unary(name, x, value);
    }

    bool exists(double& value)
    {
        const std::size_t close = s_.find(']', i_);
        if (close == std::string_view::npos || s_.substr(i_, 3) != "[#<")
            return fail("EXISTS needs [#<name>]");
        // Leaves out "[#<" in front and ">" at the end: in "[#<AB>]" the ']' is 6 past the '[', so
        // the length is 6 - 4 = 2.
        const std::string_view name = s_.substr(i_ + 3, close - i_ - 4);
        value = p_.exists(name) ? 1.0 : 0.0;
        i_ = close + 1;
        return true;
    }

    bool unary(std::string_view name, double x, double& value)
    {
        // FIX and FUP go down and up, not toward and away from zero: FIX[-2.8] is -3 and FUP[-2.8]
        // is -2.
        if (name == "ABS") value = std::fabs(x);
        else if (name == "ACOS" || name == "ASIN") {
            if (x < -1 || x > 1)
                return fail("argument of ACOS or ASIN out of range");
            value = (name == "ACOS" ? std::acos(x) : std::asin(x)) * degrees;
        } else if (name == "COS") value = std::cos(x / degrees);
        else if (name == "SIN") value = std::sin(x / degrees);
        else if (name == "TAN") value = std::tan(x / degrees);
        else if (name == "EXP") value = std::exp(x);
        else if (name == "FIX") value = std::floor(x);
        else if (name == "FUP") value = std::ceil(x);
        else if (name == "ROUND") value = round_half_away(x);
        else if (name == "LN") {
            if (x <= 0)
                return fail("logarithm of a number not above zero");
            value = std::log(x);
        } else if (name == "SQRT") {
            if (x < 0)
                return fail("square root of a negative number");
            value = std::sqrt(x);
        } else
            return fail("unknown function");
        // EXP[1000], for one, overflows to infinity and is refused here.
        if (!std::isfinite(value))
            return fail("value out of range");
        return true;
    }

    std::string_view s_;
    const Parameters& p_;
    std::string& error_;
    std::size_t i_ = 0;
    int depth_ = 0;
};

}  // namespace

// The error is cleared first because fail() writes only into an empty one. After a failure `value`
// may hold a partial result.
bool evaluate(std::string_view text, const Parameters& parameters, double& value, std::string& error)
{
    error.clear();
    return Evaluator(text, parameters, error).whole(value);
}

// A name in `ref` points into `target`, so it can be used only while that text stays.
bool resolve_target(std::string_view target, const Parameters& parameters, ParameterRef& ref, std::string& error)
{
    error.clear();
    Evaluator evaluator(target, parameters, error);
    if (!evaluator.reference(ref))
        return false;
    // Text left over, as in "1+2", makes the target bad instead of being ignored.
    if (!evaluator.at_end()) {
        error = "bad parameter";
        return false;
    }
    return true;
}

}  // namespace ketrun::gcode
