// Values of the MIP options that have no value word: the sequential
// branch-and-bound's method number and the rules a diving sub-search sets
// on its own context. The parser accepts them as numbers only; both
// searches name them here.
#pragma once

// mip_method 4: the sequential branch-and-bound.
inline constexpr int kZqMethodSeqBnb = 4;

// mip_branchrule 4 to 8. In the sequential branch-and-bound 4 is the
// guide-point rule (three children around a value of the guide points); in
// the tree search 4 to 8 pick a diver: toward the node's own point, by
// vector length, by coefficient, toward the first guide point, and by line
// search from the first guide point.
inline constexpr int kZqBranchDiveGuided = 4;
inline constexpr int kZqBranchDiveVectorlength = 5;
inline constexpr int kZqBranchDiveCoefficient = 6;
inline constexpr int kZqBranchDiveReference = 7;
inline constexpr int kZqBranchDiveLineSearch = 8;

// mip_terminate 2: a dive ends early. The sequential branch-and-bound stops
// at twice the nodes processed when its first node was fathomed; the tree
// search ends a root's nodes above the deepest node seen.
inline constexpr int kZqTerminateDive = 2;
