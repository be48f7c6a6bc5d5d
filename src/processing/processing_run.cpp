#include "processing/processing_run.h"

#include "files/errors.h"
#include "files/file_handles.h"
#include "processing/file_operations.h"
#include "processing/machine_run.h"
#include "files/native_file.h"
#include "processing/output_name.h"

#include <memory>
#include <string>
#include <vector>

namespace ketrun {
namespace {

namespace fs = std::filesystem;

// The same path once made absolute and normalised (spelled alike as the file
// system compares names), or the same existing file reached another way (a link).
bool same_file(const fs::path& a, const fs::path& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code error;
    const fs::path absolute_a = fs::absolute(a, error).lexically_normal();
    const fs::path absolute_b = fs::absolute(b, error).lexically_normal();
    if (!error && native::same_spelling(absolute_a, absolute_b))
        return true;
    return fs::equivalent(a, b, error) && !error;
}

struct RunFiles {
    std::vector<fs::path> inputs;
    std::vector<fs::path> outputs;
};

RunFiles files_of(const RunSnapshot& run)
{
    RunFiles files{{*run.main}, {output_name(*run.main, run.extension)}};
    for (const auto* slot : {&run.vclean, &run.clean}) {
        if (*slot) {
            files.inputs.push_back(**slot);
            if (!run.concatenate)
                files.outputs.push_back(output_name(**slot, run.extension));
        }
    }
    for (const auto* slot : {&run.start, &run.end}) {
        if (*slot && run.concatenate)
            files.inputs.push_back(**slot);
    }
    return files;
}

// Refuses, before anything is logged or written, a run that would overwrite
// one of its own inputs or write one output twice.
void refuse_collisions(const RunSnapshot& run)
{
    const RunFiles files = files_of(run);
    for (std::size_t i = 0; i < files.outputs.size(); ++i) {
        const fs::path& output = files.outputs[i];
        for (const fs::path& input : files.inputs) {
            if (same_file(output, input))
                throw RunRefused("The output file " + display_path(output) +
                                 " is also an input file; choose another extension.");
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (same_file(output, files.outputs[j]))
                throw RunRefused("The output file " + display_path(output) +
                                 " would be written twice; choose different input files.");
        }
    }
}

void report_slot(const LogSink& log, bool set, const char* name)
{
    log(set ? std::string("Processing ") + name + " file..." : std::string("No ") + name + " file to process...");
}

// Join mode: the pieces are written to a temporary beside the main output,
// which takes the output's name only when the whole join has succeeded.
class JoinedOutput {
public:
    explicit JoinedOutput(const fs::path& target)
        : target_(target), temp_(std::make_unique<TempFile>(target)), out_(open(*temp_))
    {
    }
    OutputFile& out() { return out_; }

    // START goes in front: a second temporary gets the converted START piece,
    // the marker and the join so far, and takes over from the first.
    void put_in_front(const fs::path& start, std::string_view commentchar)
    {
        InputFile start_in(start);  // a missing START fails before any temporary is made
        out_.close();
        TempFile converted_start(target_);
        OutputFile start_out = open(converted_start);
        write_converted(start_out, start_in, commentchar);
        start_out.close();
        auto front = std::make_unique<TempFile>(target_);
        OutputFile front_out = open(*front);
        prepend_file(front_out, temp_->path(), converted_start.path(), commentchar);
        temp_ = std::move(front);
        out_ = std::move(front_out);
    }

    void commit()
    {
        out_.close();
        temp_->commit();
    }

private:
    OutputFile open(const TempFile& temp) { return OutputFile(temp.path(), OutputFile::Mode::fresh, target_); }

    fs::path target_;
    std::unique_ptr<TempFile> temp_;
    OutputFile out_;
};

fs::path run_join(const RunSnapshot& run, const LogSink& log)
{
    const fs::path newname = output_name(*run.main, run.extension);
    InputFile main_in(*run.main);  // a missing MAIN fails before a temporary is made
    JoinedOutput joined(newname);
    write_converted(joined.out(), main_in, run.commentchar);
    if (run.vclean)
        concatenate_file(joined.out(), *run.vclean, run.commentchar);
    report_slot(log, run.vclean.has_value(), "V-CLEAN");
    if (run.clean) {
        add_toolchange(joined.out(), run.toolchange, run.commentchar, log);
        concatenate_file(joined.out(), *run.clean, run.commentchar);
    }
    report_slot(log, run.clean.has_value(), "CLEAN");
    if (run.start)
        joined.put_in_front(*run.start, run.commentchar);
    report_slot(log, run.start.has_value(), "START");
    if (run.end)
        concatenate_file(joined.out(), *run.end, run.commentchar);
    report_slot(log, run.end.has_value(), "END");
    joined.commit();
    return newname;
}

// Separate mode: MAIN, V-CLEAN and CLEAN each get an output of their own;
// START and END are not used.
fs::path run_separate(const RunSnapshot& run, const LogSink& log)
{
    const fs::path newname = modify_main(*run.main, run.extension, run.commentchar);
    if (run.vclean)
        modify_main(*run.vclean, run.extension, run.commentchar);
    report_slot(log, run.vclean.has_value(), "V-CLEAN");
    if (run.clean)
        modify_main(*run.clean, run.extension, run.commentchar);
    report_slot(log, run.clean.has_value(), "CLEAN");
    return newname;
}

// The run with a machine profile: a path of its own, so the converter's
// path above stays as fast as it is.
fs::path run_with_machine(const RunSnapshot& run, const LogSink& log)
{
    FitCounts counts;
    const std::vector<fs::path> outputs = write_machine_outputs(run, log, counts);
    log("File " + display_path(outputs.front()) + " written\n");
    log(".... Files completed....\n");
    report_machine(run, outputs, counts, log);
    return outputs.front();
}

}  // namespace

fs::path run_processing(const RunSnapshot& run, const LogSink& log)
{
    if (!run.main)
        throw RunRefused("No MAIN file selected.");
    refuse_collisions(run);
    log("File updates started....\n");
    log("Processing the MAIN file....\n");
    if (run.machine)
        return run_with_machine(run, log);
    const fs::path newname = run.concatenate ? run_join(run, log) : run_separate(run, log);
    log("File " + display_path(newname) + " written\n");
    log(".... Files completed....\n");
    return newname;
}

}  // namespace ketrun
