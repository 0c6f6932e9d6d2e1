#include "RunningIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

namespace {

constexpr int IconHeight = 12;

const char* const LightImages[] = {":/img/sem_red.png", ":/img/sem_orange.png",
                                   ":/img/sem_green.png"};
const char* const LightTexts[] = {"Stopped", "Waiting", "Running"};

} // namespace

// Shared by every instance for the life of the program; never freed, as pixmaps must not outlive
// the application object.
QPixmap* RunningIcon::icons = nullptr;

RunningIcon::RunningIcon(int timeoutMs)
    : timer(new QTimer(this)), pinged(false), started(false), timeout(timeoutMs),
      iconLabel(new QLabel), textLabel(new QLabel), layout(new QHBoxLayout(this)) {
    initPixmaps();
    timer->setSingleShot(true);
    iconLabel->setObjectName("iconLabel");
    textLabel->setObjectName("textLabel");
    layout->addWidget(iconLabel);
    layout->addWidget(textLabel);
    showLight(Red);
    connect(timer, &QTimer::timeout, this, &RunningIcon::timeoutEvent);
}

void RunningIcon::initPixmaps() {
    if (!icons)
        icons = new QPixmap[LightCount];
    for (int light = 0; light < LightCount; ++light) {
        if (icons[light].isNull())
            icons[light] =
                QPixmap(LightImages[light]).scaledToHeight(IconHeight, Qt::SmoothTransformation);
    }
}

// Pings come with every capture: a light that is already on is not set again, which would lay
// out and repaint the whole window around it each time.
void RunningIcon::showLight(Light light) {
    if (light == shownLight)
        return;
    shownLight = light;
    iconLabel->setPixmap(icons[light]);
    textLabel->setText(LightTexts[light]);
}

void RunningIcon::timeoutEvent() {
    pinged = false;
    showLight(started ? Orange : Red);
}

void RunningIcon::ping() {
    showLight(Green);
    pinged = true;
    timer->start(timeout);
}

void RunningIcon::start() {
    started = true;
    if (!pinged)
        showLight(Orange);
}

void RunningIcon::stop() {
    started = false;
    if (!pinged)
        showLight(Red);
}

void RunningIcon::run() {
    started = true;
    showLight(Green);
}

void RunningIcon::halt() {
    timer->stop();
    pinged = false;
    started = false;
    showLight(Red);
}
