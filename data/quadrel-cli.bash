# bash completion for quadrel-cli

_quadrel_cli() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --suffixes | --help | --version)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-y --yes --restore -n --dry-run --suffixes --help --version' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _quadrel_cli quadrel-cli
