#pragma once

class EQCloudSharingContent;
class QDialog;

// Asks whether to download a cloud preset only (1) or to download and apply
// it (2); 0 when cancelled or without a page. Blocks in the dialog's own
// event loop.
int showDownloadModeDialog(EQCloudSharingContent *page, bool dimBackground);

// The question open right now, so a test can answer it; null when none.
QDialog *currentDownloadModeDialog();
