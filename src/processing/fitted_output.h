// Where the fitting's copy goes: a file, a string (tests and small inputs),
// or a reader of the fitted job, which takes the lines it lexed as they are.
#pragma once

#include "files/file_handles.h"
#include "gcode/job.h"

#include <string>
#include <string_view>

namespace ketrun {

class FittedOutput {
public:
    virtual ~FittedOutput() = default;
    virtual void put(const char* data, std::size_t size) = 0;
    void put(std::string_view text) { put(text.data(), text.size()); }
    // A reader of the fitted job takes an unchanged line with its lexed block.
    virtual bool takes_lexed() const { return false; }
    virtual void put_lexed(std::string_view /*line*/, gcode::Block& /*block*/) {}
};

class FileOutput : public FittedOutput {
public:
    explicit FileOutput(OutputFile& out) : out_(out) {}
    void put(const char* data, std::size_t size) override { out_.put(data, size); }
    using FittedOutput::put;

private:
    OutputFile& out_;
};

class StringOutput : public FittedOutput {
public:
    std::string text;
    void put(const char* data, std::size_t size) override { text.append(data, size); }
    using FittedOutput::put;
};

class ReaderOutput : public FittedOutput {
public:
    explicit ReaderOutput(gcode::RewrittenText& out) : out_(out) {}
    void put(const char* data, std::size_t size) override { out_.put(data, size); }
    using FittedOutput::put;
    bool takes_lexed() const override { return true; }
    void put_lexed(std::string_view line, gcode::Block& block) override { out_.put_lexed(line, block); }

private:
    gcode::RewrittenText& out_;
};

}  // namespace ketrun
