# Bytes of every value, NUL included, with and without a header mark.
{ for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done; printf '\0\0>\0BLACK\0\n\0\0\377'; } > in.txt
