/* Stands in for Notepad beside the Windows program: records how it was started and whether the
   report was closed by then, and keeps a copy of the file it was given. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    char here[MAX_PATH];
    char path[MAX_PATH + 32];
    char cwd[MAX_PATH];
    const char* file = argc > 1 ? argv[argc - 1] : "";
    GetModuleFileNameA(NULL, here, MAX_PATH);
    char* slash = strrchr(here, '\\');
    if (slash != NULL) {
        *slash = '\0';
    }
    GetCurrentDirectoryA(MAX_PATH, cwd);
    /* Opening without sharing fails while another process still holds the file open. */
    HANDLE alone = CreateFileA(file, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    const int closed = alone != INVALID_HANDLE_VALUE;
    if (closed) {
        CloseHandle(alone);
    }
    snprintf(path, sizeof path, "%s\\viewer.log", here);
    FILE* log = fopen(path, "ab");
    if (log != NULL) {
        fprintf(log, "command=%s\ncwd=%s\nreport-closed=%d\n", GetCommandLineA(), cwd, closed);
        fclose(log);
    }
    /* The copy lands under its name whole: a test that sees the name reads every byte. */
    char copy[MAX_PATH + 32];
    snprintf(copy, sizeof copy, "%s\\viewed.tmp", here);
    snprintf(path, sizeof path, "%s\\viewed.txt", here);
    if (CopyFileA(file, copy, FALSE)) {
        MoveFileExA(copy, path, MOVEFILE_REPLACE_EXISTING);
    }
    return 0;
}
