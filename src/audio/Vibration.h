#pragma once
// A buzz of the phone's motor on the run's big moments (a blast, a loss), when the player's
// VIBRATION switch is on and the platform has a motor.

namespace Quarrow::Audio {

void Vibrate(float seconds, float strength = 0.7f);

}
