// Services of the tree search in the context's routine table.
#pragma once

struct ZQ_context;

// Sets the LP set-up hook (the Clp event handler of sub-problem contexts).
void zqTreeSearchRegisterRoutines(ZQ_context* zq);
