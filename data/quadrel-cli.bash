# bash completion for quadrel-cli

_quadrel_cli() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --suffixes | --exclude | --max-depth | --folder-name | --settle | -j | --jobs | --help | --version)
            return
            ;;
        --stream)
            COMPREPLY=($(compgen -W 'first main' -- "$cur"))
            return
            ;;
        --files-from)
            _filedir
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-y --yes --restore --last --runs -n --dry-run -v --verbose -q --quiet --json --wait --suffixes
            --files-from -0 --null --hidden --exclude --max-depth --folder-name --displayed-size --stream --watch
            --settle -j --jobs --help --version' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _quadrel_cli quadrel-cli
