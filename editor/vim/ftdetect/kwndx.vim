" Help message files: by name (*.MSG, any case), or by a keyword line at
" the start of a file of another name.
autocmd BufRead,BufNewFile *.[Mm][Ss][Gg] setfiletype kwndx
autocmd BufRead * if &filetype ==# '' && getline(1) =~# '^@@' | setfiletype kwndx | endif
