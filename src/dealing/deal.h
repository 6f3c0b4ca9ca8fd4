// SPDX-License-Identifier: MIT
// Internal: a whole dealing, for newSecretInternal and the host layer.
#ifndef QUORVANE_DEALING_DEAL_H
#define QUORVANE_DEALING_DEAL_H

#include <string>

#include "dealing/draws.h"

// newSecretInternal's checks, draws (from `draw`) and files; the prefix line only when
// `printPrefix`.
void dealSecret(long secret, int shareCount, int threshold, const std::string& prefix,
                bool printPrefix, const DrawSource& draw);

#endif  // QUORVANE_DEALING_DEAL_H
