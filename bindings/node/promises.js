// SPDX-License-Identifier: MIT
// require('quorvane/promises'): the calls that may wait or work long, returning Promises.
'use strict';

module.exports = require('./index.js').promises;
