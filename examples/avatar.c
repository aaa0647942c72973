/* avatar VALUE FILE.png [VALUE FILE.png ...]: saves the identicon of each VALUE
   ("12345", "-42", "0x1F") as a 64 x 64 PNG file. */
#include <quiltmark/quiltmark.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  quiltmark_error* error = quiltmark_error_new();
  /* One context for all the pictures: its memory is made once and freed at the end. */
  quiltmark_context* context = quiltmark_context_create();
  int i, status = 0;
  if (argc < 3 || argc % 2 == 0) {
    fprintf(stderr, "usage: avatar VALUE FILE.png [VALUE FILE.png ...]\n");
    status = 2;
  }
  for (i = 1; status == 0 && i + 1 < argc; i += 2) {
    int32_t value;
    if (quiltmark_parse_value(argv[i], strlen(argv[i]), &value, error) != QUILTMARK_OK ||
        quiltmark_context_save(context, value, 64, QUILTMARK_FORMAT_PNG, argv[i + 1], error) !=
            QUILTMARK_OK) {
      fprintf(stderr, "avatar: %s\n", quiltmark_error_message(error));
      status = 1;
    }
  }
  quiltmark_context_destroy(context);
  quiltmark_error_free(error);
  return status;
}
