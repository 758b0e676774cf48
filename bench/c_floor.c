/* The C floor for the program's start-up: the same 19 lines on unbuffered
   stdout, one write each (fwrite for a line with its LF, fputc for an empty
   line), and nothing else. */
#include <stdio.h>
#include <string.h>

static const char* const lines[] = {
    "Test T1",  "Sum is 3",      "Max is 3",    "", "Test T2a", "Sum is 13", "Max is 9",  "",
    "Test T2b", "Sum is 131",    "Max is 99",   "", "Test T3",  "Sum is 45", "Max is 10", "",
    "Test T4",  "Sum is 100000", "Max is 1000",
};

int main(void) {
  setvbuf(stdout, NULL, _IONBF, 0);
  for (size_t i = 0; i < sizeof lines / sizeof lines[0]; ++i) {
    const size_t length = strlen(lines[i]);
    if (length == 0) {
      if (fputc('\n', stdout) == EOF) return 1;
      continue;
    }
    char line[32];
    memcpy(line, lines[i], length);
    line[length] = '\n';
    if (fwrite(line, length + 1, 1, stdout) != 1) return 1;
  }
  return 0;
}
