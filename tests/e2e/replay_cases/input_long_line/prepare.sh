# A feed whose third line never ends within the limit (1 MiB).
{
    echo '4k3/8/8/8/8/8/8/4K3 w - - 0 1'
    echo '4k3/8/8/8/8/8/8/3K4 b - - 1 1'
    head -c 1048577 /dev/zero | tr '\0' '#'
    echo
    echo '4k3/8/8/8/8/8/8/4K3'
} > in.txt
