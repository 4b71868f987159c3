# A header whose colour word is 1 MiB of letters.
{ printf 'To move >'; head -c 1048576 /dev/zero | tr '\0' 'W'; printf '\n'; cat rest.txt; } > in.txt
