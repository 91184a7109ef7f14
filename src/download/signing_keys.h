// The publishers' public keys built into this program: the PEM text of the
// file the build was given, or empty text for a build without keys.
#pragma once

extern const char kBuiltInSigningKeys[];
