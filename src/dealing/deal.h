// SPDX-License-Identifier: MIT
// Internal: a whole dealing, for newSecretInternal and the host layer.
#ifndef QUORVANE_DEALING_DEAL_H
#define QUORVANE_DEALING_DEAL_H

#include <string>

#include "common/secret_memory.h"
#include "dealing/draws.h"
#include "quorvane.h"

// newSecretInternal's checks and draws (from `draw`): the shares of one dealing, wiped when
// released.
WipedArray<shareStruct> drawShares(long secret, int shareCount, int threshold,
                                   const DrawSource& draw);

// newSecretInternal's checks, draws (from `draw`) and files; the prefix line only when
// `printPrefix`.
void dealSecret(long secret, int shareCount, int threshold, const std::string& prefix,
                bool printPrefix, const DrawSource& draw);

#endif  // QUORVANE_DEALING_DEAL_H
