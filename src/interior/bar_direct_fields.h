// State of the barrier pass kept by the direct step and the step lengths, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarDirectFields {
  // Inertia control of the KKT factorisation. The perturbation of the try
  // under way is the KKT system's own pertH (zq->bar->kkt.pertH), which the
  // assembly reads and may raise to its floor.
  double pertHLast;       // pertH at the end of the last factorisation sequence
  int lastInertiaOK;      // that sequence ended with the expected inertia
  int hessPerturbCount;   // perturbed refactorisations of the solve
  // Step of the latest direct step.
  double alphaMax;        // primal fraction to the boundary
  double alphaMaxDual;    // dual fraction to the boundary
  char label[12];         // result of the latest call for the debug table
  int tableHeadDone;      // the direct-step debug table has its head
};
