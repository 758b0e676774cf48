// The POWER instructions that the fault conversion must tell apart: none.
// The kernel reports each fault with its own code (a privileged instruction
// as ILL_PRVOPC) and every memory fault with its whole address, so this
// decoder declares nothing.
#pragma once
