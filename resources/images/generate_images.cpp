// Draws every image the program ships, at 1x and 2x, into the folder given as
// the only argument: "<name>.png" and "<name>@2x.png". Shapes only (no text),
// so the output does not depend on the fonts of the build machine, and no
// application object or display is needed.
//   wb_image_generator <folder>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&, QSizeF)>;

// One picture before it is rendered. The name has neither scale suffix nor extension, and points
// is the size at 1x: {12, 12} gives a file of 12 by 12 pixels and another of 24 by 24. The draw
// function works in points at both scales.
struct DrawnImage {
  std::string name;
  QSize points;
  Draw draw;
};

// 100 leaves the colour as it is and larger values lighten it. Smaller values are mirrored around
// 100 because darker() divides the brightness: 60 becomes darker(140), which leaves about 71
// percent (1 / 1.4), not 60. Lightening stops at full brightness, so near-white greys turn plain
// white at 140.
QColor Shade(QColor colour, int percent) { return percent >= 100 ? colour.lighter(percent) : colour.darker(200 - percent); }

// A base station seen from the front: a rounded body with a light top face
// (three-dimensional pictures) or a flat face, and a status window.
Draw DeviceBody(QColor colour, bool threeDee, bool cropped, bool tower) {
  // Captures by value, since the function is called long after the arguments of DeviceBody are
  // gone. The other factories here do the same.
  return [=](QPainter& p, QSizeF size) {
    // Cropping changes only the width. At 128 points the margin falls from 15.36 to 5.12, so the
    // body grows from 97.28 to 117.76 points wide while its height stays the same.
    const qreal margin = cropped ? size.width() * 0.04 : size.width() * 0.12;
    QRectF body(margin, size.height() * (tower ? 0.08 : 0.3), size.width() - 2 * margin,
                size.height() * (tower ? 0.84 : 0.45));
    if (!cropped) {  // the shadow below the device
      // Painted before the body, which then covers the upper part of the ellipse. The shadow
      // starts 5 percent of the body height above the bottom edge and ends 15 percent below it.
      p.setBrush(QColor(0, 0, 0, 60));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(body.left(), body.bottom() - body.height() * 0.05, body.width(), body.height() * 0.2));
    }
    QLinearGradient face(body.topLeft(), body.bottomLeft());
    // A flat picture gives both stops the same colour, so one gradient path serves both styles.
    face.setColorAt(0, threeDee ? Shade(colour, 140) : colour);
    face.setColorAt(1, threeDee ? Shade(colour, 70) : colour);
    // The outline grows with the picture but never falls below one point: 2 points at 128 wide, 1
    // point at 64.
    p.setPen(QPen(Shade(colour, 60), std::max<qreal>(1, size.width() / 64)));
    p.setBrush(face);
    p.drawRoundedRect(body, body.height() * 0.18, body.height() * 0.18);
    if (threeDee) {  // the lit top face
      QRectF top(body.left() + body.width() * 0.05, body.top() + body.height() * 0.06, body.width() * 0.9,
                 body.height() * 0.22);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 110));
      p.drawRoundedRect(top, top.height() * 0.5, top.height() * 0.5);
    }
    // The diameter of the status light. Its centre lies one and a half diameters above the bottom
    // edge, which leaves one whole diameter free beneath it.
    const qreal light = body.height() * 0.12;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 220, 120));
    p.drawEllipse(QPointF(body.center().x(), body.bottom() - light * 1.5), light * 0.5, light * 0.5);
  };
}

// The back of a device with its ports, for the assistant's informational diagrams.
Draw PortDiagram(QColor colour, int ports, bool audio, bool sonacast) {
  return [=](QPainter& p, QSizeF size) {
    QRectF body(size.width() * 0.08, size.height() * 0.25, size.width() * 0.84, size.height() * 0.5);
    p.setPen(QPen(Shade(colour, 60), std::max<qreal>(1, size.width() / 80)));
    p.setBrush(colour);
    p.drawRoundedRect(body, body.height() * (sonacast ? 0.45 : 0.15), body.height() * (sonacast ? 0.45 : 0.15));
    // The audio jack takes one more slot after the ports, so ports must not include it.
    const int count = ports + (audio ? 1 : 0);
    // Dividing by count + 1 spaces the centres evenly and keeps them off the edges. With 3 ports
    // at 240 points the body is 201.6 wide, so the centres lie 50.4, 100.8 and 151.2 from its left
    // edge and each port is 30.24 wide. A count of zero draws an empty body without dividing by
    // zero.
    const qreal slot = body.width() / (count + 1);
    for (int i = 0; i < count; ++i) {
      QPointF centre(body.left() + slot * (i + 1), body.center().y());
      p.setBrush(QColor(40, 40, 40));
      p.setPen(Qt::NoPen);
      if (audio && i == count - 1) {
        p.drawEllipse(centre, slot * 0.2, slot * 0.2);
      } else {
        p.drawRect(QRectF(centre.x() - slot * 0.3, centre.y() - slot * 0.22, slot * 0.6, slot * 0.44));
      }
    }
  };
}

// A close-up of the ports: large port shapes, the WAN port in another colour.
Draw PortInset(QColor colour, int ethernet, bool wan, bool audio) {
  return [=](QPainter& p, QSizeF size) {
    p.setPen(Qt::NoPen);
    p.setBrush(Shade(colour, 120));
    p.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1), size.height() * 0.2, size.height() * 0.2);
    // An audio inset shows a single round jack and ignores the ethernet count, which is why its
    // table row can hold 0.
    const int count = audio ? 1 : ethernet;
    const qreal slot = size.width() / (count + 1);
    for (int i = 0; i < count; ++i) {
      QPointF centre(slot * (i + 1), size.height() * 0.5);
      // The WAN port is the leftmost one and is part of the ethernet count. At 160 points with 4
      // ports the centres are at 32, 64, 96 and 128, and the one at 32 is blue.
      p.setBrush(wan && i == 0 ? QColor(60, 110, 200) : QColor(30, 30, 30));
      if (audio) {
        p.drawEllipse(centre, size.height() * 0.22, size.height() * 0.22);
      } else {
        p.drawRect(QRectF(centre.x() - slot * 0.3, size.height() * 0.3, slot * 0.6, size.height() * 0.4));
      }
    }
  };
}

Draw StatusLight(QColor colour, bool flat) {
  return [=](QPainter& p, QSizeF size) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    // Leaves room for the outline, half of which falls outside the circle. At 12 points the radius
    // is 5.5 and the 0.5 pen reaches 5.75, inside the 6 available.
    const qreal radius = std::min(size.width(), size.height()) / 2 - 0.5;
    if (flat) {
      p.setBrush(colour);
    } else {
      // The bright centre sits up and to the left, as y grows downwards. The rim at the lower
      // right is farther away than 1.2 radii, so it keeps the dark end colour.
      QRadialGradient glow(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.2);
      glow.setColorAt(0, Shade(colour, 170));
      glow.setColorAt(1, Shade(colour, 70));
      p.setBrush(glow);
    }
    p.setPen(QPen(Shade(colour, 60), 0.5));
    p.drawEllipse(centre, radius, radius);
  };
}

Draw Pill(QColor top, QColor bottom, QColor edge) {
  return [=](QPainter& p, QSizeF size) {
    // A one-point pen is centred on its path, so the half-point inset puts the whole outline
    // inside the image. A 9 by 9 picture has an 8 by 8 path with corner radius 4, which is a
    // circle.
    QRectF r = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setBrush(fill);
    p.setPen(QPen(edge, 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  };
}

void WarningTriangle(QPainter& p, QSizeF size) {
  QPainterPath triangle;
  // The corners stay one point inside the image so that the outline is not cut off.
  triangle.moveTo(size.width() / 2, 1);
  triangle.lineTo(size.width() - 1, size.height() - 1);
  triangle.lineTo(1, size.height() - 1);
  triangle.closeSubpath();
  p.setPen(QPen(QColor(150, 100, 0), 1));
  p.setBrush(QColor(250, 200, 40));
  p.drawPath(triangle);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // The width of the exclamation mark's bar, a tenth of the picture. At 16 points the bar is 1.6
  // wide and runs from y 5.6 to 11.2, and the dot is centred at 12.8 with radius 0.96.
  const qreal w = size.width() / 10;
  p.drawRect(QRectF(size.width() / 2 - w / 2, size.height() * 0.35, w, size.height() * 0.35));
  p.drawEllipse(QPointF(size.width() / 2, size.height() * 0.8), w * 0.6, w * 0.6);
}

void Globe(QPainter& p, QSizeF size) {
  const QPointF centre(size.width() / 2, size.height() / 2);
  // Stays below half the size so that the outline fits: at 128 points the radius is 53.76 of the
  // 64 available.
  const qreal r = std::min(size.width(), size.height()) * 0.42;
  QRadialGradient sea(centre - QPointF(r * 0.3, r * 0.3), r * 1.3);
  sea.setColorAt(0, QColor(140, 200, 250));
  sea.setColorAt(1, QColor(20, 80, 170));
  p.setBrush(sea);
  p.setPen(QPen(QColor(10, 50, 120), std::max<qreal>(1, r / 30)));
  p.drawEllipse(centre, r, r);
  // From here on only lines are drawn: a narrow ellipse for two curved meridians, then the equator
  // and the central meridian.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 150), std::max<qreal>(1, r / 40)));
  p.drawEllipse(centre, r * 0.45, r);
  p.drawLine(QPointF(centre.x() - r, centre.y()), QPointF(centre.x() + r, centre.y()));
  p.drawLine(QPointF(centre.x(), centre.y() - r), QPointF(centre.x(), centre.y() + r));
}

// A fine woven pattern that tiles without seams: thread lines at every other
// point in both directions, over a light ground.
void Linen(QPainter& p, QSizeF size) {
  p.fillRect(QRectF(QPointF(0, 0), size), QColor(226, 226, 222));
  // The step of 2 needs an even picture size to tile. At 32 points the last vertical thread is at
  // 30.25 and the next tile's first at 32.25, the same spacing as inside. With a 0.5 pen, the 0.25
  // offset makes a thread cover 0 to 0.5, so the first is not cut by the edge and fills exactly
  // one pixel at 2x.
  for (int i = 0; i < size.width(); i += 2) {
    p.setPen(QPen(QColor(210, 210, 205, 200), 0.5));
    p.drawLine(QPointF(i + 0.25, 0), QPointF(i + 0.25, size.height()));
  }
  // Horizontal threads start at 1 and are lighter than the ground, while the vertical ones are
  // darker. They are painted second and so lie on top at the crossings.
  for (int j = 1; j < size.height(); j += 2) {
    p.setPen(QPen(QColor(238, 238, 234, 200), 0.5));
    p.drawLine(QPointF(0, j + 0.25), QPointF(size.width(), j + 0.25));
  }
}

void ReplaceArrow(QPainter& p, QSizeF size) {
  QPainterPath arrow;
  const qreal w = size.width(), h = size.height();
  // Goes clockwise from the top left of the shaft, which takes the middle fifth of the height; the
  // head starts at 60 percent of the width. In a 24 by 16 picture the tip is at (22.8, 8).
  arrow.moveTo(w * 0.1, h * 0.4);
  arrow.lineTo(w * 0.6, h * 0.4);
  arrow.lineTo(w * 0.6, h * 0.15);
  arrow.lineTo(w * 0.95, h * 0.5);
  arrow.lineTo(w * 0.6, h * 0.85);
  arrow.lineTo(w * 0.6, h * 0.6);
  arrow.lineTo(w * 0.1, h * 0.6);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(40, 90, 160), 1));
  p.setBrush(QColor(90, 150, 230));
  p.drawPath(arrow);
}

// A disk drive seen from above at an angle: a metal case, and either the
// base station's own disk (one case with a status light) or external disks
// (two cases stacked, each with its cable port).
Draw DiskDrive(bool internal) {
  return [=](QPainter& p, QSizeF size) {
    const qreal w = size.width(), h = size.height();
    const int cases = internal ? 1 : 2;
    const qreal caseHeight = internal ? h * 0.5 : h * 0.32;
    // Paints the lower case first and the upper one last. At 32 points each external case is 10.24
    // high and the tops are at 6.4 and 17.664, so a gap of about one point remains between them
    // for the outlines.
    for (int i = cases - 1; i >= 0; --i) {
      QRectF body(w * 0.1, h * (internal ? 0.25 : 0.2) + i * caseHeight * 1.1, w * 0.8, caseHeight);
      QLinearGradient metal(body.topLeft(), body.bottomLeft());
      const QColor colour = internal ? QColor(185, 190, 198) : QColor(120, 130, 150);
      metal.setColorAt(0, Shade(colour, 140));
      metal.setColorAt(1, Shade(colour, 80));
      p.setPen(QPen(Shade(colour, 50), std::max<qreal>(1, w / 64)));
      p.setBrush(metal);
      p.drawRoundedRect(body, body.height() * 0.2, body.height() * 0.2);
      // The highlight and the mark have no outline. The next pass sets the pen again for its own
      // case.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 90));
      p.drawRoundedRect(QRectF(body.left() + body.width() * 0.05, body.top() + body.height() * 0.1, body.width() * 0.9,
                               body.height() * 0.25),
                        body.height() * 0.1, body.height() * 0.1);
      const QPointF mark(body.right() - body.width() * 0.12, body.bottom() - body.height() * 0.3);
      if (internal) {
        p.setBrush(QColor(120, 220, 120));
        p.drawEllipse(mark, body.height() * 0.1, body.height() * 0.1);
      } else {
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(QRectF(mark.x() - body.height() * 0.15, mark.y() - body.height() * 0.1, body.height() * 0.3,
                          body.height() * 0.2));
      }
    }
  };
}

// Lists every picture with its size and drawing function; nothing is painted until Write calls
// that function. Names must be unique, because each becomes a file name and a later duplicate
// would overwrite the earlier picture. The list has 82 entries, so a full run writes 164 files.
std::vector<DrawnImage> AllImages() {
  std::vector<DrawnImage> images;
  // Product pictures by family, and the generic pictures of product ID 0.
  struct Product {
    const char* base;
    QColor colour;
    bool tower;
  };
  const Product products[] = {
      {"WaveboxHubG", QColor(230, 230, 232), false}, {"WaveboxRoam", QColor(245, 245, 245), false},
      {"WaveboxHubN", QColor(250, 250, 250), false}, {"Vaultbox", QColor(60, 62, 66), false},
      {"Wavebox-8", QColor(238, 238, 240), true},    {"WaveboxRm", QColor(200, 205, 210), true},
      {"GenericBase", QColor(190, 190, 195), false}, {"GenericSonacast", QColor(215, 215, 220), false},
  };
  for (const Product& product : products) {
    const std::string base = product.base;
    // Four pictures per product come from one function: 3D at 128 points and 2D at 64, each whole
    // and cropped.
    images.push_back({base + "-3D~deskel", {128, 128}, DeviceBody(product.colour, true, false, product.tower)});
    images.push_back({base + "-3D-cropped~deskel", {128, 128}, DeviceBody(product.colour, true, true, product.tower)});
    images.push_back({base + "-2D", {64, 64}, DeviceBody(product.colour, false, false, product.tower)});
    images.push_back({base + "-2D-cropped", {64, 64}, DeviceBody(product.colour, false, true, product.tower)});
  }
  // Port diagrams and their insets, each also in a small form.
  struct Diagram {
    const char* name;
    QColor colour;
    // Does not count the audio jack: 1 port with audio set draws two openings.
    int ports;
    bool audio;
    bool sonacast;
  };
  const Diagram diagrams[] = {
      {"Wavebox-Hub-G", QColor(230, 230, 232), 4, false, false}, {"Wavebox-Roam", QColor(245, 245, 245), 1, false, true},
      {"Wavebox-Roam-Audio", QColor(245, 245, 245), 1, true, true}, {"Wavebox-Hub", QColor(250, 250, 250), 4, false, false},
      {"Vault-box", QColor(60, 62, 66), 4, false, false},         {"Wavebox-8", QColor(238, 238, 240), 4, false, false},
      {"WaveboxRm", QColor(200, 205, 210), 2, false, false},       {"WaveboxRm-Audio", QColor(200, 205, 210), 2, true, false},
      {"Generic-Sonacast", QColor(215, 215, 220), 1, true, true},  {"Generic-Router", QColor(190, 190, 195), 3, false, false},
  };
  for (const Diagram& d : diagrams) {
    images.push_back({std::string(d.name), {240, 120}, PortDiagram(d.colour, d.ports, d.audio, d.sonacast)});
    // Half the size with the same function, since the shapes are fractions of the size. The
    // outline shrinks as well, from 3 points to 1.5.
    images.push_back({std::string(d.name) + "-Small", {120, 60}, PortDiagram(d.colour, d.ports, d.audio, d.sonacast)});
  }
  struct Inset {
    const char* name;
    QColor colour;
    // Includes the WAN port: 4 with wan set draws one blue port and three dark ones.
    int ethernet;
    bool wan;
    bool audio;
  };
  const Inset insets[] = {
      {"Inset-Regular-Audio", QColor(220, 220, 224), 0, false, true},
      {"Inset-Regular-Ethernet", QColor(220, 220, 224), 1, false, false},
      {"Inset-Regular-WAN", QColor(220, 220, 224), 4, true, false},
      {"Inset-Vault-box-Ethernet", QColor(80, 82, 86), 1, false, false},
      {"Inset-Vault-box-WAN", QColor(80, 82, 86), 4, true, false},
  };
  for (const Inset& inset : insets) {
    images.push_back({std::string(inset.name), {160, 60}, PortInset(inset.colour, inset.ethernet, inset.wan, inset.audio)});
    images.push_back({std::string(inset.name) + "-Small", {80, 30}, PortInset(inset.colour, inset.ethernet, inset.wan, inset.audio)});
  }
  // The topology picture's lights, badges and bars (the badge and bar are
  // stretched: a badge of odd width has whole-point caps; the bar's sizes
  // are those its slices cover).
  struct Light {
    const char* name;
    QColor colour;
  };
  const Light lights[] = {{"StatusLightGrayOff", QColor(150, 150, 150)}, {"StatusLightAmberOn", QColor(250, 170, 20)},
                          {"StatusLightBlueOn", QColor(40, 120, 240)},    {"StatusLightGreenOn", QColor(40, 200, 60)}};
  for (const Light& light : lights) {
    images.push_back({std::string(light.name), {12, 12}, StatusLight(light.colour, false)});
    images.push_back({std::string(light.name) + "Flat", {12, 12}, StatusLight(light.colour, true)});
  }
  // Has the same size, colour and drawing as StatusLightAmberOn, as the next one has with
  // StatusLightGreenOn. The colours are written out separately, so a change to one must be
  // repeated in the other if they are to stay alike.
  images.push_back({"ProblemStatusGem", {12, 12}, StatusLight(QColor(250, 170, 20), false)});
  images.push_back({"ProblemStatusGemGreen", {12, 12}, StatusLight(QColor(40, 200, 60), false)});
  images.push_back({"Internet-3D~deskel", {128, 128}, Globe});
  images.push_back({"TopoBadgeBG", {23, 31}, Pill(QColor(240, 80, 70), QColor(190, 30, 20), QColor(255, 255, 255))});
  // Equal top, bottom and edge colours make both the gradient and the outline disappear.
  images.push_back({"TopoBadgeBGFlat", {23, 31}, Pill(QColor(220, 50, 40), QColor(220, 50, 40), QColor(220, 50, 40))});
  images.push_back({"TopoProgressFill", {9, 9}, Pill(QColor(120, 180, 250), QColor(30, 100, 220), QColor(20, 70, 170))});
  images.push_back({"TopoProgressTrack", {11, 12}, Pill(QColor(200, 200, 200), QColor(240, 240, 240), QColor(140, 140, 140))});
  images.push_back({"WarningTriangle", {16, 16}, WarningTriangle});
  images.push_back({"ReplaceArrow", {24, 16}, ReplaceArrow});
  // The disk icons of the Disks pane.
  images.push_back({"Wavedrive", {32, 32}, DiskDrive(true)});
  images.push_back({"Drives", {32, 32}, DiskDrive(false)});
  // The background pattern of the linen views.
  images.push_back({"lightLinen", {32, 32}, Linen});
  return images;
}

// Renders one picture at one scale and saves it. The shapes are drawn afresh for each scale, so
// the 2x file has real detail and is not an enlarged copy.
bool Write(const DrawnImage& drawn, const QString& folder, int scale) {
  QImage image(drawn.points * scale, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels. Without this fill, whatever the drawing leaves
  // uncovered would be garbage instead of transparent.
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is saved, so that all painting is finished
    // by then.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    // Passes the size in points, not pixels, because the painter already scales. Passing pixels
    // would apply the factor twice and push most of a 2x picture off the image.
    drawn.draw(painter, QSizeF(drawn.points));
  }
  // 1x has no suffix; a scale of 2 gives "@2x", placed before the extension.
  const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
  const QString path = folder + "/" + QString::fromStdString(drawn.name) + suffix + ".png";
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "### cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  return true;
}

}  // namespace

// Exits with 2 for a wrong number of arguments, 1 when the folder or a file cannot be written, and
// 0 when every picture was saved.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // mkpath also creates missing parent folders and succeeds if the folder already exists, so the
  // program can be run again into the same place.
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "### cannot make %s\n", argv[1]);
    return 1;
  }
  for (const DrawnImage& drawn : AllImages()) {
    // Stops at the first failure, and a failed 1x file means its 2x file is not tried. Files
    // written before that stay in the folder.
    if (!Write(drawn, folder, 1) || !Write(drawn, folder, 2)) return 1;
  }
  return 0;
}
