#ifndef TARROW_CORE_TARROWSLEEP_H
#define TARROW_CORE_TARROWSLEEP_H

// Suspends the calling thread for that many milliseconds (0 or less: none).
void TE_Sleep(int milliseconds);

#endif
