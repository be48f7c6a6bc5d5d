// The Carved view's paths read straight from the preview's move store, so
// that the carving needs no copy of the job's moves: each run of a piece's
// records is a run of cuts; rapids, jumps and probes only move the tip.
#pragma once

#include "app/preview/scene.h"
#include "carving/cut_paths.h"

namespace ketrun::preview {

class StoredCutPaths : public carving::CutPaths {
public:
    explicit StoredCutPaths(const Scene& scene) : scene_(scene) {}

    std::size_t run_count() const override { return scene_.piece_records.size(); }
    std::uint32_t run_piece(std::size_t run) const override { return scene_.piece_records[run].piece; }
    bool visit_segments(std::size_t run, double arc_tolerance, carving::SegmentVisitor& segment) const override;

private:
    const Scene& scene_;
};

}  // namespace ketrun::preview
