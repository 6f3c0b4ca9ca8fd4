// SPDX-License-Identifier: MIT
// The library exports a main that does nothing, for hosts that bind to it.
int main() { return 0; }
