#include "png_file.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace {

// zlib's fastest level: pictures of flat colours compress almost as well with it as
// with the best one, in a fraction of the time.
constexpr int FastCompression = 1;

// Returns false with the reason when the raster cannot be encoded.
bool TryEncode(const TBitmap32& Bitmap, QByteArray& Bytes, std::string& Reason) {
  if (Bitmap.Empty()) {
    Reason = "a PNG picture needs at least one pixel";
    return false;
  }
  // Format_ARGB32 is TColor32 exactly (0xAARRGGBB, straight alpha), so Qt reads the
  // raster's memory in place.
  const QImage Image(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width(),
                     Bitmap.Height(), qsizetype(Bitmap.Width()) * 4, QImage::Format_ARGB32);
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  QImageWriter Writer(&Buffer, "png");
  Writer.setCompression(FastCompression);
  if (!Writer.write(Image)) {
    Reason = Writer.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace

std::string EncodePng(const TBitmap32& Bitmap) {
  QByteArray Bytes;
  std::string Reason;
  if (!TryEncode(Bitmap, Bytes, Reason))
    throw EOutputFileError("Cannot encode a PNG picture: " + Reason);
  return Bytes.toStdString();
}

void SavePng(const TBitmap32& Bitmap, const std::string& FileName) {
  QByteArray Bytes;
  std::string Reason;
  if (!TryEncode(Bitmap, Bytes, Reason))
    throw OutputFileError(FileName, Reason);
  ReplaceFileWith(FileName, std::string_view(Bytes.constData(), std::size_t(Bytes.size())));
}
