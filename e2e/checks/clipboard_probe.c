/* Prints what the clipboard holds as CF_DIB: "dib <width> <height> <bits> <min alpha>"
   or "none". Built and run under Wine by 32_shell_screenshot.sh. */
#include <windows.h>
#include <stdio.h>

int main(void) {
    if (!OpenClipboard(NULL)) { printf("closed\n"); return 1; }
    HANDLE h = GetClipboardData(CF_DIB);
    if (!h) { printf("none\n"); CloseClipboard(); return 0; }
    const BITMAPINFOHEADER* bi = (const BITMAPINFOHEADER*)GlobalLock(h);
    SIZE_T size = GlobalSize(h);
    unsigned min_alpha = 255;
    if (bi && bi->biBitCount == 32 && size >= sizeof *bi) {
        const unsigned char* px = (const unsigned char*)(bi + 1);
        SIZE_T n = (size - sizeof *bi) / 4;
        for (SIZE_T i = 0; i < n; ++i) if (px[i * 4 + 3] < min_alpha) min_alpha = px[i * 4 + 3];
    }
    if (bi) printf("dib %ld %ld %u %u\n", (long)bi->biWidth, (long)bi->biHeight, (unsigned)bi->biBitCount, min_alpha);
    GlobalUnlock(h);
    CloseClipboard();
    return 0;
}
