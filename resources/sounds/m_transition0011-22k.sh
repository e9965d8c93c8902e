# A ghostly moan that bends down, doubled a shade apart.
say en+m3 "ooooooohhh" a.wav -s 70 -p 15
say en+f2 "oooooooohhh" b.wav -s 65 -p 35
sx a.wav a2.wav pitch -300 tremolo 5 25
sx b.wav b2.wav pitch -200 tremolo 4.3 30
sx -m a2.wav b2.wav out.wav lowpass 1800 reverb 80 50 100 echo 0.8 0.7 120 0.3
