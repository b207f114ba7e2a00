// personaliser/run_sequence.h: the order of one run.
#pragma once

#include "services/path_expansion.h"

namespace personaliser {

// The path of the reply file: the command tail as typed, once the run has taken it.
services::GivenPath ReplyPath();

// Installs the trap, takes the command tail, shows the usage screen or the banner
// before the reply file is touched, reads the reply and writes it personalised.
void RunSequence();

}  // namespace personaliser
