/* avatar VALUE FILE.png: saves the identicon of VALUE ("12345", "-42", "0x1F") as a
   64 x 64 PNG file. */
#include <quiltmark/quiltmark.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  quiltmark_error* error = quiltmark_error_new();
  int32_t value;
  if (argc != 3 || quiltmark_parse_value(argv[1], strlen(argv[1]), &value, error) != QUILTMARK_OK ||
      quiltmark_save(value, 64, QUILTMARK_PNG, argv[2], error) != QUILTMARK_OK) {
    fprintf(stderr, "avatar: %s\n",
            argc != 3 ? "usage: avatar VALUE FILE.png" : quiltmark_error_message(error));
    quiltmark_error_free(error);
    return 1;
  }
  quiltmark_error_free(error);
  return 0;
}
