// The symmetric matrix families and dense references of the factorisation
// tests, built into this program as well.
#include "linalg/ma57_families_helper.cpp"
