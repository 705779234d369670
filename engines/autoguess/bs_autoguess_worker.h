#pragma once
// The worker of one guess, started by BSAutoGuess_PerformGuess on the shared
// concurrent queue with the engine marked running. It ends with report 16,
// after which it no longer touches the context.
#include "engines/autoguess/bs_autoguess.h"

void __BSAutoGuessConfiguration(AutoGuessContextRef context);

// Makes the completion dictionary fail to build, as when memory runs out.
void _BSAutoGuess_SetCompletionFailsForTesting(bool fails);
