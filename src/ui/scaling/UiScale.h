#pragma once

#include <QSize>

class QLabel;
class QLayout;
class QWidget;
class UiScaleHost;

// The process-wide registration of the one scaling host, design-length
// conversions, widget-tree scaling and the helpers every modal popup uses.
// GUI thread only.

void registerUiScaleHost(UiScaleHost *host, QWidget *designCanvas, QWidget *pageStack);
void unregisterUiScaleHost(UiScaleHost *host);
UiScaleHost *currentUiScaleHost();
QWidget *currentDesignCanvas();
QWidget *currentPageStack();
double currentUiScaleFactor();

int scaledPixels(int designLength);
double scaledLength(double designLength);
QSize scaledSize(int width, int height);

// Equality of scale factors as the whole module compares them.
bool sameScaleFactor(double a, double b);

void scaleWidgetTree(QWidget *widget, double factor);
void unscaleWidgetTree(QWidget *widget, double factor);
void scaleWidgetGeometry(QWidget *widget, double factor);
void unscaleWidgetGeometry(QWidget *widget, double factor);
void scaleLayout(QLayout *layout, double factor);
void unscaleLayout(QLayout *layout, double factor);
void applyRoundedMask(QWidget *widget, double designRadius);

void prepareModalPopup(QWidget *popup);
void applyPopupScale(QWidget *popup, QWidget *anchor, int designWidth, int designHeight, double cornerRadius);
void scaleAndCenterPopup(QWidget *popup, int designWidth, int designHeight, double cornerRadius, QWidget *anchor);
void applyModalScale(QWidget *popup, int designWidth, int designHeight, double cornerRadius);
void centerOnDesignCanvas(QWidget *widget, QWidget *anchor);
QWidget *topLevelWindowOf(QWidget *widget);

// The dim behind modal popups is shared and counts its users: each
// successful showModalDim() needs one hideModalDim(); the overlay goes when
// the last user has hidden it.
bool showModalDim();
void hideModalDim();
int modalDimUsers();
QWidget *modalDimOverlay();

void installPopupScaleFilter();

void fitToastToText(QWidget *reference, QWidget *toast, QLabel *label);
