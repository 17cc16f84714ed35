// Line geometry; see lines.h.
#include "engine/flowchart/lines.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The larger axis distance, a cheap bound on a segment's pixel length that sets how many steps a
// spline piece takes.
int64_t Chebyshev(int64_t DX, int64_t DY) {
  return std::max(std::abs(DX), std::abs(DY));
}

void AppendPiece(std::vector<TPoint>& Out, TPoint S, TPoint C, TPoint E) {
  // With S (0,0), C (3,0), E (3,3): L = 6, doubled to 12, H = 43690, so one point at t = H, then
  // E.
  int64_t L = Chebyshev(int64_t{C.X} - S.X, int64_t{C.Y} - S.Y) +
              Chebyshev(int64_t{E.X} - C.X, int64_t{E.Y} - C.Y);
  if (L > 0) {
    while (L <= 8) L *= 2;
    L = std::min<int64_t>(L, 65536);
    // H is 8·65536 / L, so each step covers about 8 pixels of L; L = 100 gives H = 5242 and twelve
    // inner points.
    const int64_t H = 524288 / L;
    const int64_t AX = int64_t{S.X} - 2 * int64_t{C.X} + E.X;
    const int64_t AY = int64_t{S.Y} - 2 * int64_t{C.Y} + E.Y;
    // A·h² in 16.16 pixels: h is in 1/65536 units, so h² carries 32 fraction bits.
    const __int128 HH = static_cast<__int128>(H) * H;
    const int64_t AHX = static_cast<int64_t>((AX * HH) >> 16);
    const int64_t AHY = static_cast<int64_t>((AY * HH) >> 16);
    // Shifting 2·A·h² instead of doubling AHX keeps the low bit that the shift would drop.
    const int64_t A2HX = static_cast<int64_t>((2 * AX * HH) >> 16);
    const int64_t A2HY = static_cast<int64_t>((2 * AY * HH) >> 16);
    int64_t X = int64_t{S.X} * 65536, Y = int64_t{S.Y} * 65536;
    // For B(t) = S + 2(C − S)t + A·t², the first forward difference is 2(C − S)h + A·h² and the
    // second is 2·A·h².
    int64_t D1X = 2 * (int64_t{C.X} - S.X) * H + AHX;
    int64_t D1Y = 2 * (int64_t{C.Y} - S.Y) * H + AHY;
    const int64_t D2X = A2HX, D2Y = A2HY;
    // T only counts steps; the loop stops short of t = 1 and E is appended exactly, so rounding
    // never moves the end point.
    for (int64_t T = H; T < 65536; T += H) {
      X += D1X;
      Y += D1Y;
      D1X += D2X;
      D1Y += D2Y;
      Out.push_back(
          {static_cast<int32_t>((X + 32768) >> 16), static_cast<int32_t>((Y + 32768) >> 16)});
    }
  }
  Out.push_back(E);
}

TPoint Mid(TPoint A, TPoint B) {
  return {static_cast<int32_t>((int64_t{A.X} + B.X) / 2),
          static_cast<int32_t>((int64_t{A.Y} + B.Y) / 2)};
}

// Floor of the square root.
uint64_t ISqrt(unsigned __int128 S) {
  // Digit-by-digit root, two bits per round: Bit falls to the largest power of four not above S; S
  // = 10 yields Root 3.
  unsigned __int128 Root = 0, Bit = static_cast<unsigned __int128>(1) << 126;
  while (Bit > S) Bit >>= 2;
  while (Bit != 0) {
    if (S >= Root + Bit) {
      S -= Root + Bit;
      Root = (Root >> 1) + Bit;
    } else {
      Root >>= 1;
    }
    Bit >>= 2;
  }
  return static_cast<uint64_t>(Root);
}

}  // namespace

int64_t RoundedLength(int64_t DX, int64_t DY) {
  // Squares are taken in 128 bits so any int64 deltas fit; DX 2, DY 3 gives S = 13, Root = 3, 13 −
  // 9 > 3, so 4.
  const unsigned __int128 S = static_cast<unsigned __int128>(static_cast<__int128>(DX) * DX) +
                              static_cast<unsigned __int128>(static_cast<__int128>(DY) * DY);
  const uint64_t Root = ISqrt(S);
  // sqrt(S) >= Root + ½ exactly when S > Root² + Root (S and Root are integers).
  return static_cast<int64_t>(S - static_cast<unsigned __int128>(Root) * Root > Root ? Root + 1
                                                                                     : Root);
}

std::vector<TPoint> QSplinePolyline(std::span<const TPoint> Points) {
  const size_t N = Points.size();
  if (N < 3) return {Points.begin(), Points.end()};
  std::vector<TPoint> Out{Points[0]};
  TPoint S = Points[0];
  for (size_t I = 1; I + 1 < N; ++I) {
    // With four points the first piece runs from P0 over P1 to mid(P1, P2), the second from there
    // over P2 to P3; each piece starts where the last ended.
    const TPoint E = I + 2 == N ? Points[N - 1] : Mid(Points[I], Points[I + 1]);
    AppendPiece(Out, S, Points[I], E);
    S = E;
  }
  return Out;
}

std::vector<TPoint> LinePolyline(std::span<const TPoint> Points, TLineType Type) {
  switch (Type) {
    case liQSpline:
      return QSplinePolyline(Points);
    case liRectH:
    case liRectV: {
      if (Points.empty()) return {};
      std::vector<TPoint> Out{Points[0]};
      for (size_t I = 1; I < Points.size(); ++I) {
        const TPoint P = Points[I - 1], Q = Points[I];
        // P (0,0) to Q (10,5) turns at (10,0) for liRectH and at (0,5) for liRectV.
        Out.push_back(Type == liRectH ? TPoint{Q.X, P.Y} : TPoint{P.X, Q.Y});
        Out.push_back(Q);
      }
      return Out;
    }
    case liStraight:
      break;
  }
  return {Points.begin(), Points.end()};
}

TRect PointsDisplayRect(std::span<const TPoint> Points) {
  if (Points.empty()) return {};
  TRect Box{Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
  for (const TPoint& P : Points) {
    Box.Left = std::min(Box.Left, P.X);
    Box.Top = std::min(Box.Top, P.Y);
    Box.Right = std::max(Box.Right, P.X);
    Box.Bottom = std::max(Box.Bottom, P.Y);
  }
  return {Box.Left, Box.Top, TRect::Wrap(Box.Right, 1), TRect::Wrap(Box.Bottom, 1)};
}

TPoint PolylineMidpoint(std::span<const TPoint> Polyline) {
  if (Polyline.empty()) return {};
  std::vector<int64_t> Lengths;
  int64_t Total = 0;
  for (size_t I = 1; I < Polyline.size(); ++I) {
    Lengths.push_back(RoundedLength(int64_t{Polyline[I].X} - Polyline[I - 1].X,
                                    int64_t{Polyline[I].Y} - Polyline[I - 1].Y));
    Total += Lengths.back();
  }
  const int64_t Half = Total / 2;
  int64_t Walked = 0;
  for (size_t I = 0; I < Lengths.size(); ++I) {
    // Zero-length segments are skipped; for (0,0), (10,0), (10,10) the total is 20, Half is 10,
    // and the result is (10,0).
    if (Lengths[I] > 0 && Walked + Lengths[I] >= Half) {
      const TPoint P = Polyline[I], Q = Polyline[I + 1];
      const int64_t Along = Half - Walked;
      return {static_cast<int32_t>(P.X + MulDiv64(int64_t{Q.X} - P.X, Along, Lengths[I])),
              static_cast<int32_t>(P.Y + MulDiv64(int64_t{Q.Y} - P.Y, Along, Lengths[I]))};
    }
    Walked += Lengths[I];
  }
  // Reached for a single point or when every segment has zero length.
  return Polyline[0];
}

TPoint LineCentre(std::span<const TPoint> RealPoints, TXFFclStyle Style) {
  return PolylineMidpoint(LinePolyline(RealPoints, Style));
}

TRect CalcLabelRect(std::string_view Text, const TFcFont& RealFont, TPoint Centre,
                    const TFcTextMeasurer& Measurer) {
  const TFcTextSize Size = Measurer.MeasureLine(Text, RealFont);
  // A 24 by 16 label centred on (100,50) gets Left 88 and Top 42; an odd size puts its extra pixel
  // right or below.
  const int32_t Left = TRect::Wrap(Centre.X, -(Size.Width / 2));
  const int32_t Top = TRect::Wrap(Centre.Y, -(Size.Height / 2));
  return {Left, Top, TRect::Wrap(Left, Size.Width), TRect::Wrap(Top, Size.Height)};
}
