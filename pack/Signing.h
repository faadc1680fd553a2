#pragma once
// Signing file 0 of a set for Windows, so that Windows knows who published
// it. osslsigncode does the signing; this side runs it (never through a
// shell) and takes over what it wrote only when that is file 0 with a
// signature appended, the set's data untouched.

#include <cstdint>
#include <string>

#include "pack/SetDigests.h"
#include "pack/SplitJob.h"

namespace farrowdeck {

// The signing program's name, looked for on PATH.
inline constexpr char SigningProgram[] = "osslsigncode";

// The signing program's path; raises PackError saying how to get it
// when it is not installed.
std::string signingProgram();

// Signs file 0, complete and closed at `path` (a temporary of the set whose
// final name is `shownPath`), `packedLength` bytes long with its stub's
// headers in the first `headersLength`. The signed image is written to
// `scratchPath` (which must not exist; it is removed again), then what the
// signer changed is carried into `path` itself: its headers, and the
// signature appended. Returns the digest of the signed file 0. Raises
// PackError with the signer's own words when it fails.
Digest signFirstFile(const std::string& path, const std::string& shownPath, std::int64_t packedLength,
                     std::int64_t headersLength, const SigningKey& key, const std::string& scratchPath);

}  // namespace farrowdeck
