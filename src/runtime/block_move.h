// Index shifting and block moves for arrays compacted in place (rows and
// cuts removed from the cut stores).
#pragma once

// Every index at positions first ... end - 1 that is greater than threshold
// is decreased by 1.
void decrementIndicesInterval(int first, int end, int threshold, int* indices);

// Exchanges the adjacent blocks [a, b] and [b + 1, c] (lengths k = b - a + 1
// and n - k with n = c - a + 1): the n items starting at position first are
// rotated left by k in place, by cycles of the juggling rotation. Nothing
// happens when either block is empty.
void block_int_exchange_juggling_Bentley(int* values, int a, int b, int c, int first);
void block_dbl_exchange_juggling_Bentley(double* values, int a, int b, int c, int first);

// The item at last moves to position first and items first ... last - 1 move
// up one place. Nothing when last <= first.
void moveBunchCoefsByOneBack(int first, int last, double* items);
// The item at first - 1 moves to position last - 1 and items first ... last - 1
// move down one place. Nothing when last <= first.
void moveBunchCoefsByOneForw(int first, int last, double* items);
