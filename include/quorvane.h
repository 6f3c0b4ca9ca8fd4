// SPDX-License-Identifier: MIT
// quorvane — threshold secret sharing of an integer (Shamir's scheme over the integers).
//
// The whole public surface of libquorvane.so. Two entry points with C linkage deal and recover a
// secret; they come first. After them, the building blocks, exported under their C++ (mangled)
// names and kept for hosts that call them.
//
// Ownership: every array a function returns — the outer array and every row it points to — comes
// from new[] and belongs to the caller, who releases each row with delete[] and then the outer
// array with delete[]. The one exception is encodeSecret, which returns the array it was given.
// Arrays passed in are only read (encodeSecret writes its one slot) and stay the caller's.
//
// Errors are standard exceptions (std::invalid_argument, std::out_of_range, std::overflow_error,
// std::bad_array_new_length, std::bad_alloc, std::runtime_error for file errors). A host that
// cannot let a C++ exception pass — a C or ctypes host — must keep to the argument ranges below.
//
// Threads: the library keeps no state of its own. Every function but those that draw works only
// on its arguments, so calls on separate arguments may run at once from any threads, and
// arguments that are only read may be shared between them. Dealings (newSecretInternal, genPrime,
// genRandInt, genPoly) draw from the C library's rand(), whose one state the whole process
// shares: dealings at once from several threads are safe, but draw in turns from it, so none of
// them follows from the seed alone. Dealings into one prefix from several threads or processes
// behave as writeShares says.
//
// Security: the scheme runs over the integers, so shares are not information-theoretically
// hiding. Coefficients come from the C library's rand(), which the library never seeds: a
// dealing follows from rand()'s state. The C host interface (quorvane_host.h) draws from the
// operating system instead.
#ifndef QUORVANE_H
#define QUORVANE_H

#include <cstddef>
#include <string>

// One share: the point x at which the polynomial was evaluated, and its value y there.
struct shareStruct {
    int x;
    long y;
};

// The layouts hosts rely on (LP64): a host declaring the same fields gets the same offsets.
static_assert(sizeof(int) == 4 && sizeof(long) == 8, "quorvane needs an LP64 platform");
static_assert(offsetof(shareStruct, y) == 8 && sizeof(shareStruct) == 16, "shareStruct layout");

extern "C" {

// Deals `secret` into `shareCount` share files "<prefix>share-<x>.txt" (mode 0600, see
// writeShares), any `threshold` of which recover it; prints the prefix and a line feed first.
// Draws from rand(): genPrime's draws, then threshold - 1 moduli. Refused before anything is
// drawn, printed or written: a null prefix (std::invalid_argument), a secret outside the 32-bit
// signed range (std::out_of_range), a threshold of 1 or more above a share count of 0 or more
// (std::invalid_argument). Fails after drawing but before anything is printed or written: a
// threshold below 1 (std::bad_array_new_length, once the prime is drawn), a negative share count
// (std::bad_array_new_length), a share value beyond 64 bits (std::overflow_error). File errors
// as writeShares.
void newSecretInternal(long secret, int shareCount, int threshold, const char* prefix);

// Returns the constant term of the unique polynomial of degree below `count` through the shares,
// computed exactly and truncated toward zero when it is not an integer; the order of the shares
// does not matter. The shares are only read. Shares that lie on one polynomial of low degree cost
// a few multiplications each; any other set costs time quadratic in the count or worse (255
// unrelated shares take a fraction of a second, thousands take seconds to minutes), so a host fed
// untrusted shares should bound their number.
// Throws std::invalid_argument for a count of 0 or a repeated share number,
// std::bad_array_new_length for a negative count, std::overflow_error when the result does not
// fit in 64 bits.
long solveInternal(shareStruct* shares, int count);

}  // extern "C"

// === Building blocks ===========================================================================
//
// Exported for hosts that call them; the two entry points above are all a host needs to deal and
// recover. newSecretInternal calls genPrime, genPoly, encodeSecret, genShares and writeShares, in
// that order. solveInternal uses none of the reconstruction blocks, whose double-precision
// inverse can differ from its exact result.

// --- Dealing -----------------------------------------------------------------------------------

// True when n is prime; exact for every 64-bit n (n < 2 is not prime).
bool isPrime(long n);

// A random integer in [2^(bits-1) + 1, 2^bits - 1] from one rand() draw.
// Throws std::invalid_argument, drawing nothing, when bits is outside 2..62.
long genRandInt(int bits);

// A random prime in [2^49 + 1, 2^50 - 1]: the first accepted of one or more genRandInt(50) draws.
long genPrime();

// A new array of count + 1 coefficients (caller owns, delete[]): count random entries, each the
// prime modulo genRandInt(10), then a zero slot for encodeSecret. `secret` is not used.
// Throws std::bad_array_new_length for a negative count, before anything is drawn.
int* genPoly(int count, long prime, long secret);

// Stores `secret` at index threshold - 1 and returns `coefficients`.
// Throws std::out_of_range, writing nothing, for a threshold below 1.
int* encodeSecret(int* coefficients, int secret, int threshold);

// The exact value at x of the polynomial of the given degree (coefficients highest power first;
// 0 for a negative degree). `prime` is not used.
// Throws std::overflow_error when the value does not fit in 64 bits.
long getPolyY(int const* coefficients, int degree, int x, long prime);

// A new array of `count` shares: the polynomial of degree threshold - 1 at x = 1 … count
// (caller owns, delete[]).
// Throws std::bad_array_new_length for a negative count, std::overflow_error as getPolyY does.
shareStruct* genShares(int count, int threshold, int const* coefficients, long prime);

// Prints the prefix and a line feed on stdout and flushes it (also for count 0): in order with
// std::cout as long as it is synchronised with stdio, as it is by default. Then writes one
// five-line share file per share, mode 0600, and puts them under their names only once all are
// written, in array order (of two shares with one number the later wins); a file or link already
// under a name is replaced, never written through. Whenever the process dies, each name holds a
// whole old share or a whole new one (a killed dealing may leave hidden files, named with a
// leading '.', in the folder); dealings into one prefix never fail for each other, the later
// one wins. Throws std::invalid_argument, printing and writing nothing, for a prefix with a NUL
// byte; std::system_error (a std::runtime_error) whose what() names the share file and the
// system's reason when one cannot be created, fully written or put in place (a directory of its
// name is refused before any name is replaced); it then leaves no file of its own behind and the
// old shares as they were, save those already replaced when putting one in place itself fails.
void writeShares(shareStruct* shares, int count, int threshold, std::string prefix);

// --- Marshalling -------------------------------------------------------------------------------

// A new array of `count` two-element rows {x, y} (caller owns each row and the outer array).
// Throws std::bad_array_new_length for a negative count.
long** StructToArray(shareStruct* shares, int count);

// A new array of `count` shares; x is the low 32 bits of element 0 of each row (caller owns).
// Throws std::bad_array_new_length for a negative count.
shareStruct* ArrayToStruct(long** rows, int count);

// --- Reconstruction ----------------------------------------------------------------------------

// One term of a linear equation; `coefficient` is a slot that nothing reads.
struct equationTerm {
    long coefficient;
    int exponent;
};

// One equation per share: `terms` holds one term per unknown, exponents highest first.
struct linearEquation {
    int x;
    long y;
    equationTerm* terms;
};

// Row-pointer matrices: `data` holds `rows` pointers, each to its own array of `columns`.
struct matrix {
    long** data;
    int columns;
    int rows;
};

struct float_matrix {
    double** data;
    int columns;
    int rows;
};

// The Vandermonde coefficient matrix (n × n) and the constants column (n × 1) of n shares.
struct linearSystem {
    matrix coefficients;
    matrix constants;
};

static_assert(offsetof(equationTerm, exponent) == 8, "equationTerm layout");
static_assert(offsetof(linearEquation, terms) == 16, "linearEquation layout");
static_assert(offsetof(matrix, columns) == 8 && offsetof(matrix, rows) == 12, "matrix layout");
static_assert(offsetof(float_matrix, rows) == 12, "float_matrix layout");
static_assert(offsetof(linearSystem, constants) == 16, "linearSystem layout");

// A new array of `count` equations, equation i from share i, each with `count` terms of
// exponents count-1 … 0 and coefficient 0 (caller owns each `terms` array and the outer array).
// Throws std::bad_array_new_length for a negative count.
linearEquation* constructEquations(int count, shareStruct* shares);

// The system of `count` equations (caller owns both matrices): row i of the coefficients holds
// x_i raised to the exponent of each term, in exact integers, truncated toward zero for a
// negative exponent (0 when |x_i| > 1, 1 for x_i = 1, ±1 for x_i = -1); constants row i holds y_i.
// Throws std::overflow_error when a power does not fit in 64 bits, std::invalid_argument for 0
// raised to a negative exponent, std::bad_array_new_length for a negative count.
linearSystem formMatrix(linearEquation const* equations, int count);

// A new array of n-1 rows of n-1 elements: m without the given column and row (caller owns;
// empty, not null, for n = 1). Throws std::bad_array_new_length for n of 0 or below,
// std::out_of_range when the column or row is outside 0 … n-1.
long** findMinor(long** m, int n, int column, int row);

// The exact determinant of the n × n matrix (1 for n = 0, 0 for a negative n).
// Throws std::overflow_error when it does not fit in 64 bits.
long findDet(long** m, int n);

// The exact cofactor matrix, n × n (caller owns): element [i][j] is (-1)^(i+j) times the
// determinant of m without row i and column j; [[1]] for any 1 × 1 matrix.
// Throws std::overflow_error when an entry does not fit in 64 bits,
// std::bad_array_new_length for a negative n.
matrix formMatrixCofactors(long** m, int n);

// The transpose, n × n (caller owns). Throws std::bad_array_new_length for a negative n.
matrix transposeMatrix(long** m, int n);

// A new n × n array: element [i][j] of m times 1.0 / determinant (caller owns). The record's
// counts are copied from m, also when n differs from them; rows past n are null. Throws
// std::bad_array_new_length for a negative n, std::invalid_argument when n exceeds m.rows or
// m.columns.
float_matrix multiplyConstant(matrix m, int n, long determinant);

// A new column of b.rows rows (caller owns): row i < a.rows holds the sum over j, in order, of
// element 0 of row j of b times a[i][j], each product rounded before it is added; rows past
// a.rows are null. Counts are b's. Throws std::invalid_argument when a has more rows or columns
// than b has rows, std::bad_array_new_length for a negative b.rows.
float_matrix multiplyMatricies(float_matrix a, matrix b);

#endif  // QUORVANE_H
