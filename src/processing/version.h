#pragma once

namespace ketrun {

// The program's version, shown by the About window and ketrun-cli --version.
inline constexpr char version[] = "2.1.1";

}  // namespace ketrun
