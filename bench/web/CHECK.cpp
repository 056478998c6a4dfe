/*
 * CHECK.cpp: poll-bench's check for messages, in a file of its own as
 * ormend2's is beside its drawing: each build then makes of the call what
 * it makes of the program's (natively a call; the web build, optimised
 * across files at the link, may inline it).
 */
#include <windows.h>

void CheckMessage(void);

/* What a drawing calls between two of its steps. */
void CheckMessage(void)
{
    MSG msg;

    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}
