# Whispers: a name said backwards, then a promise.
say en+whisper "never leave" a.wav -s 100 -p 30
say en+whisper "stay with us" b.wav -s 115 -p 10
sx a.wav a2.wav reverse pitch -150
sx a2.wav b.wav ab.wav
sx ab.wav out.wav echo 0.8 0.6 180 0.35 highpass 250 trim 0 3.5 fade q 0.05 -0 0.6
