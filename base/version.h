// The version every program prints for --version: the project's version, and the git commit (with
// ", modified" when the checkout had changes) when it was built from a checkout. Defined by the
// agvsim_version library, which the build generates; only the programs link it.
#pragma once

namespace agv {

const char* version_text();

}  // namespace agv
