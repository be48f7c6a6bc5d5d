/*
 * Turns INI text into an ordered list of sections and keys, answers lookups in it, and writes it
 * back as text. Parsing keeps values raw; '%' references are expanded when a value is read, by a
 * Substituter made for that one read, so edits to raw values show up in the next read. Keys are
 * lower-cased on the way in and on lookup, while section names are compared exactly. Comments are
 * skipped while parsing, so text parsed and then serialized comes back without them. Errors leave
 * as SettingsError through one helper, which puts the source name and, where known, the line in
 * front.
 */
#include "settings/ini_document.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ketrun {
namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::size_t indent_of(std::string_view line)
{
    std::size_t n = 0;
    while (n < line.size() && is_blank(line[n]))
        ++n;
    return n;
}

std::string_view strip(std::string_view text)
{
    text.remove_prefix(indent_of(text));
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string in_quotes(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

std::string where(const std::string& source, int line)
{
    return line > 0 ? source + ", line " + std::to_string(line) : source;
}

[[noreturn]] void fail(const std::string& source, int line, const std::string& message)
{
    throw SettingsError(where(source, line) + ": " + message);
}

// Calls `each` for every line of `text`; lines end at CR LF, a lone CR or LF.
template <typename Each>
void for_each_line(std::string_view text, Each each)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Without a further line end find_first_of gives npos, which min turns into the end of the
        // text, so a last line without a line end is still visited.
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        each(text.substr(pos, end - pos));
        // CR LF is stepped over as one line end: in "a\r\nb" the first line ends at 1 and the next
        // starts at 3. At the end of the text compare sees an empty piece, pos goes one past the
        // size and the loop stops. A final line end adds no empty line after it.
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// The percent substitution of one read: every key is expanded at most once,
// so neither repeated references nor references to empty values cost more
// than the bytes they produce, and those are capped.
class Substituter {
public:
    // The index holds views of the keys and pointers to the entries, so the section must outlive
    // this object and not change meanwhile.
    Substituter(const std::string& source, const IniSection& section) : source_(source), section_(section)
    {
        for (const IniEntry& entry : section.entries)
            index_.emplace(entry.key, &entry);
    }

    // Keeps the entry asked for, because the size and depth errors name it rather than the nested
    // entry at which the limit was hit.
    std::string run(const IniEntry& top)
    {
        top_ = &top;
        return expand(top, 0).value;
    }

private:
    struct Expanded {
        std::string value;
        // For a = %(b)s, b = %(c)s, c = 1 the heights are 2, 1 and 0.
        int height = 0;  // levels of references below this value
    };

    // Expands depth first and keeps each finished value in done_, from where later references copy
    // it. `depth` is the number of references between the top value and this one.
    const Expanded& expand(const IniEntry& entry, int depth)
    {
        // A key in active_ is still being expanded further up the call chain, so meeting it again
        // is a loop. Without this test a loop would run on until the depth limit and be reported
        // as deep nesting.
        if (active_.count(entry.key) != 0)
            fail(source_, entry.line,
                 "a reference loop: the value of " + described(entry) + " refers back to itself through '%(key)s'");
        if (const auto done = done_.find(entry.key); done != done_.end()) {
            // A finished value isn't walked again, so its stored height stands in for the levels
            // below it: a value of height 4 reached at depth 7 would go to level 11, past the
            // limit of 10, even if it was first expanded at depth 1.
            if (depth + done->second.height > IniDocument::max_reference_depth)
                fail_depth();
            return done->second;
        }
        if (depth > IniDocument::max_reference_depth)
            fail_depth();
        active_.insert(entry.key);
        Expanded result;
        const std::string& raw = entry.raw;
        std::size_t pos = 0;
        while (pos < raw.size()) {
            const std::size_t percent = std::min(raw.find('%', pos), raw.size());
            append(result.value, std::string_view(raw).substr(pos, percent - pos));
            if (percent == raw.size())
                break;
            // Tested before the reference form, so that "%%(a)s" gives the plain text "%(a)s" and
            // not a reference.
            if (raw.compare(percent, 2, "%%") == 0) {
                append(result.value, "%");
                pos = percent + 2;
                continue;
            }
            const std::size_t close = raw.find(')', percent);
            // A reference needs its closing ')' followed at once by 's'. The size test comes
            // before raw[close + 1] is read, and compare copes with a '%' as the last character by
            // comparing the shorter rest.
            if (raw.compare(percent, 2, "%(") != 0 || close == std::string::npos || close + 1 >= raw.size() ||
                raw[close + 1] != 's')
                fail(source_, entry.line,
                     "a '%' in the value of " + described(entry) +
                         " that is neither '%%' (a percent sign) nor a reference '%(key)s'");
            // Stored keys are lower case, so lowering the name lets a reference be written in any
            // case.
            const std::string name = ascii_lower(std::string_view(raw).substr(percent + 2, close - percent - 2));
            const auto target = index_.find(name);
            if (target == index_.end())
                fail(source_, entry.line,
                     "the value of " + described(entry) + " refers to " +
                         in_quotes(raw.substr(percent, close + 2 - percent)) + ", but section " +
                         in_quotes(section_.name) + " has no key " + in_quotes(name));
            const Expanded& referenced = expand(*target->second, depth + 1);
            append(result.value, referenced.value);
            // The height is one more than that of the tallest value referred to; a value without
            // references stays at 0.
            result.height = std::max(result.height, referenced.height + 1);
            pos = close + 2;
        }
        // The key leaves active_ once its value is complete, so that two references to it side by
        // side aren't taken for a loop.
        active_.erase(entry.key);
        return done_.emplace(entry.key, std::move(result)).first->second;
    }

    void append(std::string& out, std::string_view piece)
    {
        // Written as a subtraction so that the sum can't overflow; produced_ never exceeds the
        // limit. Bytes count again at each level they are copied to: a plain 6 MiB value
        // referenced once costs 12 MiB, referenced twice 18 MiB, which is over the 16 MiB allowed.
        if (piece.size() > IniDocument::max_substituted_size - produced_)
            fail(source_, top_->line,
                 "the value of " + described(*top_) + " would be longer than " +
                     std::to_string(IniDocument::max_substituted_size >> 20) +
                     " MiB once its '%(key)s' references are replaced");
        produced_ += piece.size();
        out.append(piece);
    }

    [[noreturn]] void fail_depth() const
    {
        fail(source_, top_->line,
             "the '%(key)s' references in the value of " + described(*top_) + " are nested more than " +
                 std::to_string(IniDocument::max_reference_depth) + " levels deep");
    }

    std::string described(const IniEntry& entry) const
    {
        return in_quotes(entry.key) + " in section " + in_quotes(section_.name);
    }

    const std::string& source_;
    const IniSection& section_;
    const IniEntry* top_ = nullptr;
    std::unordered_map<std::string_view, const IniEntry*> index_;
    std::unordered_map<std::string_view, Expanded> done_;  // node-based: references stay valid
    std::unordered_set<std::string_view> active_;
    std::size_t produced_ = 0;
};

}  // namespace

// Compares with 'A' to 'Z' directly, so the result doesn't depend on the locale and the bytes of
// UTF-8 letters stay whole.
std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string escape_percent(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}

IniDocument::IniDocument(std::string source_name) : source_(std::move(source_name)) {}

// Takes each line through a fixed order of tests: blank, comment, continuation, section header,
// key. `entry` points to the key whose value is still open and is null after a header, which is
// what makes an indented line a continuation or not.
IniDocument IniDocument::parse(std::string_view text, std::string source_name)
{
    IniDocument doc(std::move(source_name));
    const std::string& source = doc.source_;
    std::unordered_map<std::string, int> section_lines;  // name -> line of its header
    std::unordered_map<std::string, int> key_lines;      // keys of the current section -> line
    IniEntry* entry = nullptr;                           // the key whose value may continue
    std::size_t key_indent = 0;
    std::size_t empty_lines = 0;  // blank lines inside the value, kept if a continuation follows
    int number = 0;

    for_each_line(text, [&](std::string_view line) {
        ++number;
        const std::string_view stripped = strip(line);
        if (stripped.empty()) {
            empty_lines += entry != nullptr ? 1 : 0;
            return;
        }
        // Comes before the continuation test, so a comment line, however far indented, neither
        // joins the value nor ends it.
        if (stripped.front() == '#' || stripped.front() == ';')
            return;
        const std::size_t indent = indent_of(line);
        // Deeper indentation than the key's own line decides alone: below an open key even "[x]"
        // or "a = b" is value text when indented further, while at the same indentation it starts
        // something new.
        if (entry != nullptr && indent > key_indent) {
            // Blank lines are added only now that more text follows: "a", a blank line and an
            // indented "b" give "a\n\nb". Blank lines after the last line of a value are dropped
            // by the reset below.
            entry->raw.append(empty_lines, '\n');
            entry->raw += '\n';
            entry->raw += stripped;
            empty_lines = 0;
            return;
        }
        entry = nullptr;
        empty_lines = 0;
        // The last ']' closes the name, so "[a]b]" names the section "a]b", and text after it is
        // ignored. A line with '[' but no ']' goes on to be tried as a key line.
        if (const std::size_t close = stripped.rfind(']');
            stripped.front() == '[' && close != std::string_view::npos && close > 0) {
            std::string name(stripped.substr(1, close - 1));
            if (name.empty())
                fail(source, number, "a section header without a name");
            if (const auto [first, added] = section_lines.emplace(name, number); !added)
                fail(source, number,
                     "section " + in_quotes(name) + " appears a second time (first on line " +
                         std::to_string(first->second) + ")");
            doc.sections_.push_back(IniSection{std::move(name), {}, number});
            // Keys need to be unique only within their section, so the record starts afresh.
            key_lines.clear();
            return;
        }
        // The first '=' or ':' splits the line and later ones belong to the value: "a=b:c" is the
        // key "a" with the value "b:c".
        const std::size_t split = stripped.find_first_of("=:");
        if (split == std::string_view::npos)
            fail(source, number,
                 "a line that is neither a section header '[name]', a key line 'key = value', a comment "
                 "nor an indented continuation: " +
                     in_quotes(stripped));
        std::string key = ascii_lower(strip(stripped.substr(0, split)));
        if (key.empty())
            fail(source, number, "a key line without a key: " + in_quotes(stripped));
        if (doc.sections_.empty())
            fail(source, number,
                 "the key " + in_quotes(key) +
                     " stands outside any section (a section header such as '[User]' must come first)");
        IniSection& section = doc.sections_.back();
        if (const auto [first, added] = key_lines.emplace(key, number); !added)
            fail(source, number,
                 "the key " + in_quotes(key) + " appears a second time in section " + in_quotes(section.name) +
                     " (first on line " + std::to_string(first->second) + ")");
        section.entries.push_back(IniEntry{std::move(key), std::string(strip(stripped.substr(split + 1))), number});
        entry = &section.entries.back();  // stays valid: only this section grows until the value ends
        key_indent = indent;
    });
    return doc;
}

const IniSection* IniDocument::find_section(std::string_view name) const noexcept
{
    const auto found =
        std::find_if(sections_.begin(), sections_.end(), [&](const IniSection& s) { return s.name == name; });
    return found == sections_.end() ? nullptr : &*found;
}

IniSection* IniDocument::find_section(std::string_view name) noexcept
{
    // as_const picks the const overload; without it this function would call itself. Casting const
    // away is allowed because the document itself isn't const here.
    return const_cast<IniSection*>(std::as_const(*this).find_section(name));
}

const IniEntry* IniDocument::find_key(std::string_view section, std::string_view key) const noexcept
{
    const IniSection* found = find_section(section);
    if (found == nullptr)
        return nullptr;
    const std::string lower = ascii_lower(key);
    for (const IniEntry& entry : found->entries)
        if (entry.key == lower)
            return &entry;
    return nullptr;
}

// Looks up the section on its own first, so that the error can tell a missing section from a
// missing key. Each call has its own Substituter and thus its own size allowance.
std::string IniDocument::value(std::string_view section, std::string_view key) const
{
    const IniSection* found = find_section(section);
    if (found == nullptr)
        fail(source_, 0, "no section " + in_quotes(section));
    const IniEntry* entry = find_key(section, key);
    if (entry == nullptr)
        fail(source_, 0, "no key " + in_quotes(ascii_lower(key)) + " in section " + in_quotes(section));
    return Substituter(source_, *found).run(*entry);
}

// Growing the list may move the sections, so pointers got earlier from find_section or find_key
// must not be used afterwards.
void IniDocument::add_section(std::string_view name)
{
    if (find_section(name) != nullptr)
        fail(source_, 0, "section " + in_quotes(name) + " exists already");
    sections_.push_back(IniSection{std::string(name), {}, 0});
}

void IniDocument::set_raw(std::string_view section, std::string_view key, std::string raw)
{
    IniSection* found = find_section(section);
    if (found == nullptr)
        fail(source_, 0, "no section " + in_quotes(section));
    const std::string lower = ascii_lower(key);
    // An existing key keeps its place and its line number. The new text replaces the whole old
    // value, continuation lines included.
    for (IniEntry& entry : found->entries)
        if (entry.key == lower) {
            entry.raw = std::move(raw);
            return;
        }
    found->entries.push_back(IniEntry{lower, std::move(raw), 0});
}

void IniDocument::remove_key(std::string_view section, std::string_view key)
{
    IniSection* found = find_section(section);
    if (found == nullptr)
        return;
    const std::string lower = ascii_lower(key);
    std::erase_if(found->entries, [&lower](const IniEntry& entry) { return entry.key == lower; });
}

std::string IniDocument::serialize(std::string_view line_end) const
{
    std::string out;
    for (const IniSection& section : sections_) {
        out += '[';
        out += section.name;
        out += ']';
        out += line_end;
        for (const IniEntry& entry : section.entries) {
            out += entry.key;
            out += " = ";
            bool first = true;
            // Keys are written without indentation, so the tab is enough to mark a continuation
            // for parse. An empty line within a value becomes a lone tab, which parse counts as a
            // blank line and restores.
            for_each_line(entry.raw, [&](std::string_view line) {
                if (!first) {
                    out += line_end;
                    out += '\t';
                }
                out += line;
                first = false;
            });
            out += line_end;
        }
        out += line_end;
    }
    return out;
}

}  // namespace ketrun
