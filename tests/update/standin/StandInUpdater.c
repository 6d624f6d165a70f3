/* A stand-in for the Windows updater, cross-compiled with MinGW-w64 and run
 * under Wine by the route test. It writes its command line exactly as Windows
 * gave it (GetCommandLineW, as UTF-8) to "updater-commandline" beside itself,
 * copies the file named by its last argument to "updater-image" beside
 * itself, and exits with 0; any failure exits with a status of its own. */
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <wchar.h>

#define PATH_CHARS 4096

/* The file `name` in the folder that holds this program. */
static int besideThisProgram(wchar_t* path, const wchar_t* name)
{
    DWORD length = GetModuleFileNameW(NULL, path, PATH_CHARS);
    wchar_t* slash;
    if (length == 0 || length >= PATH_CHARS)
        return 0;
    slash = wcsrchr(path, L'\\');
    if (slash == NULL || (size_t)(slash + 1 - path) + wcslen(name) >= PATH_CHARS)
        return 0;
    wcscpy(slash + 1, name);
    return 1;
}

int main(void)
{
    const wchar_t* line = GetCommandLineW();
    wchar_t path[PATH_CHARS];
    wchar_t** arguments;
    int count = 0;
    int size;
    char* text;
    HANDLE file;
    DWORD written = 0;

    if (!besideThisProgram(path, L"updater-commandline"))
        return 10;
    size = WideCharToMultiByte(CP_UTF8, 0, line, -1, NULL, 0, NULL, NULL);
    text = malloc((size_t)size);
    if (text == NULL || WideCharToMultiByte(CP_UTF8, 0, line, -1, text, size, NULL, NULL) != size)
        return 11;
    file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 12;
    if (!WriteFile(file, text, (DWORD)(size - 1), &written, NULL) || written != (DWORD)(size - 1))
        return 13;
    CloseHandle(file);

    arguments = CommandLineToArgvW(line, &count);
    if (arguments == NULL || count < 2)
        return 14;
    if (!besideThisProgram(path, L"updater-image"))
        return 15;
    if (!CopyFileW(arguments[count - 1], path, FALSE))
        return 16;
    return 0;
}
