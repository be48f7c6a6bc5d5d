// F-Engrave's names for the files of a job: beside NAME.ngc it proposes
// NAME_v_clean.ngc for the V-CLEAN pass and NAME_clean.ngc for the CLEAN pass.
#pragma once

#include <QString>

namespace ketrun {

enum class JobPart { main, vclean, clean };  // in the order of the window's first three slots

// The part a file's name marks it as: "_v_clean" in the name is V-CLEAN,
// else "_clean" is CLEAN, else MAIN. Only the name counts, not its folder.
JobPart part_by_name(const QString& file);

// Paths of the clean-up files found; empty where none was found.
struct CleanUpFiles {
    QString vclean;
    QString clean;
};

// The clean-up files beside `main` (DIR/NAME.EXT): DIR/NAME_v_clean.EXT and
// DIR/NAME_clean.EXT where they exist; or else the only file in DIR ending in
// _v_clean.EXT, and the only other one ending in _clean.EXT.
CleanUpFiles clean_up_files_beside(const QString& main);

}  // namespace ketrun
