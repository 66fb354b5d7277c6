#pragma once
// The pages of the device settings dialog.
#include "app/setting/AdvancedSettingPanel.h"
#include "app/setting/AudioSettingPanel.h"
#include "app/setting/CameraSettingPanel.h"
#include "app/setting/MidiSettingPanel.h"
#include "app/setting/OscSettingPanel.h"
