// ECDSA takes (r, s) and (r, n - s) alike, n being the order of the curve:
// one message and key have two signatures. The tool writes the one with the
// lower s, so a signature has one spelling; the upgrader takes both.
#pragma once

#include "download/instruction_signature.h"

bool HasLowS(const InstructionSignature& signature);

// (r, s) becomes (r, n - s), the other spelling.
void FlipS(InstructionSignature* signature);

// The spelling with the lower s.
void NormaliseS(InstructionSignature* signature);
