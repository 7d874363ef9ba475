<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BackgroundWork</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在取消…</source>
        <translation>Cancelling…</translation>
    </message>
    <message>
        <source>立即停止</source>
        <translation>Stop now</translation>
    </message>
</context>
<context>
    <name>BatchDialog</name>
    <message>
        <source>选择源图片</source>
        <translation>Choose source images</translation>
    </message>
    <message>
        <source>选择布局文件</source>
        <translation>Choose a layout file</translation>
    </message>
    <message>
        <source>布局文件 (*.json)</source>
        <translation>Layout files (*.json)</translation>
    </message>
    <message>
        <source>请添加源图片</source>
        <translation>Please add source images</translation>
    </message>
    <message>
        <source>请选择布局文件</source>
        <translation>Please choose a layout file</translation>
    </message>
    <message>
        <source>请选择输出文件夹</source>
        <translation>Please choose an output folder</translation>
    </message>
    <message>
        <source>批量导出</source>
        <translation>Batch export</translation>
    </message>
    <message>
        <source>源图片</source>
        <translation>Source images</translation>
    </message>
    <message>
        <source>可以把图片文件或文件夹拖到这里</source>
        <translation>Drop image files or folders here</translation>
    </message>
    <message>
        <source>添加文件…</source>
        <translation>Add files…</translation>
    </message>
    <message>
        <source>添加文件夹…</source>
        <translation>Add folder…</translation>
    </message>
    <message>
        <source>包含子文件夹</source>
        <translation>Include subfolders</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>布局</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>当前选区 (%1 个)</source>
        <translation>Current selections (%1)</translation>
    </message>
    <message>
        <source>布局文件:</source>
        <translation>Layout file:</translation>
    </message>
    <message>
        <source>选择 .json 布局文件</source>
        <translation>Choose a .json layout file</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>布局文件</source>
        <translation>Layout file</translation>
    </message>
    <message>
        <source>浏览布局文件</source>
        <translation>Browse for a layout file</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>输出文件夹</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>浏览输出文件夹</source>
        <translation>Browse for an output folder</translation>
    </message>
    <message>
        <source>输出文件夹:</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>按原位置裁切 (超出部分透明)</source>
        <translation>Cut in place (transparent outside)</translation>
    </message>
    <message>
        <source>按比例缩放选区</source>
        <translation>Scale the selections</translation>
    </message>
    <message>
        <source>跳过该图片</source>
        <translation>Skip the image</translation>
    </message>
    <message>
        <source>尺寸与布局不同时:</source>
        <translation>Size differs from layout:</translation>
    </message>
    <message>
        <source>跳过 (重新运行可续做)</source>
        <translation>Skip (a rerun resumes)</translation>
    </message>
    <message>
        <source>覆盖</source>
        <translation>Overwrite</translation>
    </message>
    <message>
        <source>停止导出</source>
        <translation>Stop the export</translation>
    </message>
    <message>
        <source>文件已存在时:</source>
        <translation>File already exists:</translation>
    </message>
    <message>
        <source>开始导出</source>
        <translation>Start export</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>添加源图片</source>
        <translation>Add source images</translation>
    </message>
    <message>
        <source>正在查找图片文件，已找到 %1 个</source>
        <translation>Looking for image files, %1 found</translation>
    </message>
    <message>
        <source>共 %1 个</source>
        <translation>%1 in all</translation>
    </message>
    <message>
        <source>选择图片文件夹</source>
        <translation>Choose an image folder</translation>
    </message>
    <message>
        <source>选择输出文件夹</source>
        <translation>Choose an output folder</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>命名模板:</source>
        <translation>Naming template:</translation>
    </message>
    <message>
        <source>COCO (JSON)</source>
        <translation>COCO (JSON)</translation>
    </message>
    <message>
        <source>YOLO (文本)</source>
        <translation>YOLO (text)</translation>
    </message>
    <message>
        <source>选区框写成一个 COCO JSON 文件 coco-时间.json，放在输出文件夹中</source>
        <translation>Write the boxes as one COCO JSON file coco-time.json in the output folder</translation>
    </message>
    <message>
        <source>选区框写成 YOLO 标注文件夹 yolo-时间，每个源图片一个 .txt，类别在 classes.txt</source>
        <translation>Write the boxes as a YOLO label folder yolo-time: one .txt per source, classes in classes.txt</translation>
    </message>
    <message>
        <source>写出选区框:</source>
        <translation>Write boxes:</translation>
    </message>
    <message>
        <source>留空则不裁边；如 pad=4 或 canvas=64x64,background=transparent</source>
        <translation>Empty: no trimming; e.g. pad=4 or canvas=64x64,background=transparent</translation>
    </message>
    <message>
        <source>裁到内容:</source>
        <translation>Trim to content:</translation>
    </message>
    <message>
        <source>输出选项</source>
        <translation>Output options</translation>
    </message>
</context>
<context>
    <name>BatchProgressDialog</name>
    <message>
        <source>已取消，正在处理的文件已完成。</source>
        <translation>Cancelled; the files in progress were finished.</translation>
    </message>
    <message>
        <source>已停止：输出文件已存在。</source>
        <translation>Stopped: an output file already exists.</translation>
    </message>
    <message>
        <source>源图片: 完成 %1 / %2 个 (无法读取 %3 个)</source>
        <translation>Source images: %1 / %2 done (%3 unreadable)</translation>
    </message>
    <message>
        <source>写入: %1 个文件</source>
        <translation>Written: %1 files</translation>
    </message>
    <message>
        <source>跳过: %1 个</source>
        <translation>Skipped: %1</translation>
    </message>
    <message>
        <source>失败: %1 个</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>清单: %1</source>
        <translation>Manifest: %1</translation>
    </message>
    <message>
        <source>批量导出</source>
        <translation>Batch export</translation>
    </message>
    <message>
        <source>打开输出文件夹</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>正在取消…</source>
        <translation>Cancelling…</translation>
    </message>
    <message>
        <source>立即停止</source>
        <translation>Stop now</translation>
    </message>
    <message>
        <source>源图片: %1 / %2</source>
        <translation>Source images: %1 / %2</translation>
    </message>
    <message>
        <source>已写入 %1 个文件，跳过 %2 个，失败 %3 个</source>
        <translation>%1 files written, %2 skipped, %3 failed</translation>
    </message>
    <message>
        <source>已用时间 %1，剩余时间 %2</source>
        <translation>Elapsed %1, remaining %2</translation>
    </message>
    <message>
        <source>计算中…</source>
        <translation>estimating…</translation>
    </message>
    <message>
        <source>约 </source>
        <translation>about </translation>
    </message>
    <message>
        <source>用时 %1</source>
        <translation>Took %1</translation>
    </message>
    <message>
        <source>已立即停止：其余文件不再写入，正在写入的文件不会残缺。</source>
        <translation>Stopped at once: no further files are written, and the files being written stay whole.</translation>
    </message>
    <message>
        <source>批量导出已立即停止</source>
        <translation>Batch export stopped at once</translation>
    </message>
    <message>
        <source>批量导出失败：%1</source>
        <translation>Batch export failed: %1</translation>
    </message>
    <message>
        <source>批量导出失败</source>
        <translation>Batch export failed</translation>
    </message>
    <message>
        <source>批量导出已取消</source>
        <translation>Batch export cancelled</translation>
    </message>
    <message>
        <source>批量导出已停止</source>
        <translation>Batch export stopped</translation>
    </message>
    <message>
        <source>批量导出完成</source>
        <translation>Batch export finished</translation>
    </message>
    <message>
        <source>已立即停止：完成 %1</source>
        <translation>Stopped at once: %1 done</translation>
    </message>
    <message>
        <source>已取消：完成 %1</source>
        <translation>Cancelled: %1 done</translation>
    </message>
    <message>
        <source>已停止：完成 %1</source>
        <translation>Stopped: %1 done</translation>
    </message>
    <message>
        <source>已完成 %1</source>
        <translation>Finished %1</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>批量导出：用布局裁切每个源图片</source>
        <translation>batch export: cut every source image with the layout</translation>
    </message>
    <message>
        <source>重试：只重新处理清单 (作为 FILE 给出) 中失败的源图片，沿用原来的布局与选项</source>
        <translation>retry: process again only the failed source images of the manifests (given as FILE), with the run&apos;s layout and options</translation>
    </message>
    <message>
        <source>把同一次运行的各份清单 (作为 FILE 给出) 合并为一份 OUT，并显示总数</source>
        <translation>merge the manifests of one run (given as FILE) into one OUT and show the totals</translation>
    </message>
    <message>
        <source>布局文件 (保存选区布局… 写出的 JSON)</source>
        <translation>layout file (the JSON that Save selection layout… writes)</translation>
    </message>
    <message>
        <source>代替布局：在每个源图片上生成网格选区，如 rows=3,cols=4,gap=8 (见 README)</source>
        <translation>instead of a layout: grid selections on each source image, e.g. rows=3,cols=4,gap=8 (see README)</translation>
    </message>
    <message>
        <source>代替布局：在每个源图片上自动识别选区，如 background=border,min-area=16 (见 README)</source>
        <translation>instead of a layout: detected selections on each source image, e.g. background=border,min-area=16 (see README)</translation>
    </message>
    <message>
        <source>输出文件夹，不存在时创建</source>
        <translation>output folder, made when missing</translation>
    </message>
    <message>
        <source>从列表文件读取源图片路径，每行一个；- 表示标准输入</source>
        <translation>read source image paths from a list file, one per line; - for standard input</translation>
    </message>
    <message>
        <source>同时处理的源图片数 (默认: CPU 核数)</source>
        <translation>source images processed at once (default: the CPU cores)</translation>
    </message>
    <message>
        <source>输出文件已存在时：跳过 (默认，重新运行即可续做)、覆盖或停止</source>
        <translation>when an output file exists: skip (default; a rerun resumes), overwrite or stop</translation>
    </message>
    <message>
        <source>源图片尺寸与布局不同时：原位裁切 (默认)、按比例缩放或跳过</source>
        <translation>when a source image&apos;s size differs from the layout: cut in place (default), scale or skip</translation>
    </message>
    <message>
        <source>只处理排序后源图片列表的第 I 份 (共 N 份，0 &lt;= I &lt; N)；auto 或 auto/N 从 Slurm、Kubernetes 或 GNU parallel 的环境变量读取 (见 docs/scheduler.md)</source>
        <translation>process only share I of N of the sorted source list (0 &lt;= I &lt; N); auto or auto/N reads the variables of Slurm, Kubernetes or GNU parallel (see docs/scheduler.md)</translation>
    </message>
    <message>
        <source>把清单 (CSV) 写到 FILE，运行记录写到 FILE.run.json (供 --retry-failed、--merge-manifests 读取)</source>
        <translation>write the manifest (CSV) to FILE and the run record to FILE.run.json (read by --retry-failed, --merge-manifests)</translation>
    </message>
    <message>
        <source>文件名前缀：P_源文件名_序号.png (默认无前缀：源文件名_序号.png)</source>
        <translation>file name prefix: P_source_n.png (default none: source_n.png)</translation>
    </message>
    <message>
        <source>不显示进度 (错误仍会显示)</source>
        <translation>show no progress (errors still show)</translation>
    </message>
    <message>
        <source>界面语言：zh 中文 (默认) 或 en 英文</source>
        <translation>language of the messages: zh Chinese (default) or en English</translation>
    </message>
    <message>
        <source>显示帮助</source>
        <translation>show this help</translation>
    </message>
    <message>
        <source>显示版本</source>
        <translation>show the version</translation>
    </message>
    <message>
        <source>未知选项: %1%2</source>
        <translation>Unknown option: %1%2</translation>
    </message>
    <message>
        <source>选项 --%1 缺少取值</source>
        <translation>Option --%1 needs a value</translation>
    </message>
    <message>
        <source>选项 --%1 不接受取值</source>
        <translation>Option --%1 takes no value</translation>
    </message>
    <message>
        <source>命令行参数错误: %1</source>
        <translation>Command line error: %1</translation>
    </message>
    <message>
        <source>缺少 --%1</source>
        <translation>Missing --%1</translation>
    </message>
    <message>
        <source>--%1 的值为空</source>
        <translation>The value of --%1 is empty</translation>
    </message>
    <message>
        <source>--%1 的值无效: &quot;%2&quot; (%3)</source>
        <translation>Invalid value of --%1: &quot;%2&quot; (%3)</translation>
    </message>
    <message>
        <source>应为 skip、overwrite 或 fail</source>
        <translation>expected skip, overwrite or fail</translation>
    </message>
    <message>
        <source>应为 place、scale 或 skip</source>
        <translation>expected place, scale or skip</translation>
    </message>
    <message>
        <source>应为 1 到 %1 的整数</source>
        <translation>expected a whole number from 1 to %1</translation>
    </message>
    <message>
        <source>文件夹不存在: %1</source>
        <translation>Folder does not exist: %1</translation>
    </message>
    <message>
        <source>是文件夹</source>
        <translation>is a folder</translation>
    </message>
    <message>
        <source>%1 份清单中没有失败的记录，无需重试</source>
        <translation>No failed records in %1 manifests; nothing to retry</translation>
    </message>
    <message>
        <source>重试 %1 份清单中失败的 %2 个源图片，新清单: %3</source>
        <translation>Retrying %2 failed source images of %1 manifests, new manifest: %3</translation>
    </message>
    <message>
        <source>开始批量导出: %1 个源图片，%2，输出到 %3 (%4 个线程)</source>
        <translation>Batch export started: %1 source images, %2, into %3 (%4 threads)</translation>
    </message>
    <message>
        <source>每个源图片生成网格选区</source>
        <translation>grid selections on each source image</translation>
    </message>
    <message>
        <source>每个源图片自动识别选区</source>
        <translation>detected selections on each source image</translation>
    </message>
    <message>
        <source>%1 个选区</source>
        <translation>%1 selections</translation>
    </message>
    <message>
        <source>[%1/%2] %3 (累计：已写入 %4，跳过 %5，失败 %6)</source>
        <translation>[%1/%2] %3 (so far: %4 written, %5 skipped, %6 failed)</translation>
    </message>
    <message>
        <source>布局中没有选区: %1</source>
        <translation>The layout has no selections: %1</translation>
    </message>
    <message>
        <source>无法读取清单 %1: 运行记录中的 --grid 无效: %2</source>
        <translation>Cannot read manifest %1: the run record&apos;s --grid is invalid: %2</translation>
    </message>
    <message>
        <source>无法读取清单 %1: 运行记录中的 --detect 无效: %2</source>
        <translation>Cannot read manifest %1: the run record&apos;s --detect is invalid: %2</translation>
    </message>
    <message>
        <source>--manifest 不能是要重试的清单: %1</source>
        <translation>--manifest cannot be a manifest being retried: %1</translation>
    </message>
    <message>
        <source>无法写入清单 %1: %2</source>
        <translation>Cannot write manifest %1: %2</translation>
    </message>
    <message>
        <source>无法创建输出文件夹 %1: %2</source>
        <translation>Cannot make output folder %1: %2</translation>
    </message>
    <message>
        <source>失败: %1: %2</source>
        <translation>Failed: %1: %2</translation>
    </message>
    <message>
        <source>源图片 %1/%2 个 (无法读取 %3 个)，写入 %4 个文件，跳过 %5 个，失败 %6 个</source>
        <translation>source images %1/%2 (%3 unreadable), %4 files written, %5 skipped, %6 failed</translation>
    </message>
    <message>
        <source>已中断: %1；用 --on-existing skip 重新运行即可续做</source>
        <translation>Interrupted: %1; rerun with --on-existing skip to resume</translation>
    </message>
    <message>
        <source>已停止 (输出文件已存在): %1</source>
        <translation>Stopped (an output file exists): %1</translation>
    </message>
    <message>
        <source>完成: %1</source>
        <translation>Done: %1</translation>
    </message>
    <message>
        <source>--retry-failed 沿用原运行的布局与选项，不能再给出 %1</source>
        <translation>--retry-failed reuses the run&apos;s layout and options; %1 cannot be given</translation>
    </message>
    <message>
        <source>没有清单: 请在 --retry-failed 后给出要重试的清单</source>
        <translation>No manifests: give the manifests to retry after --retry-failed</translation>
    </message>
    <message>
        <source>--merge-manifests 不能与 %1 同时给出</source>
        <translation>--merge-manifests cannot be given with %1</translation>
    </message>
    <message>
        <source>没有清单: 请在 --merge-manifests OUT 后给出要合并的清单</source>
        <translation>No manifests: give the manifests to merge after --merge-manifests OUT</translation>
    </message>
    <message>
        <source>缺少 --batch</source>
        <translation>Missing --batch</translation>
    </message>
    <message>
        <source>--batch、--retry-failed 与 --merge-manifests 只能给出一个</source>
        <translation>Give only one of --batch, --retry-failed and --merge-manifests</translation>
    </message>
    <message>
        <source>缺少 --layout (或 --grid、--detect)</source>
        <translation>Missing --layout (or --grid, --detect)</translation>
    </message>
    <message>
        <source>--layout、--grid 与 --detect 只能给出一个</source>
        <translation>Give only one of --layout, --grid and --detect</translation>
    </message>
    <message>
        <source>没有源图片: 请给出 FILE 或 --files-from</source>
        <translation>No source images: give FILE or --files-from</translation>
    </message>
    <message>
        <source>--prefix 含有文件名中不允许的字符: &quot;%1&quot;</source>
        <translation>--prefix holds characters not allowed in file names: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>用法: quillane --batch --layout L.json --out DIR [选项] FILE...</source>
        <translation>Usage: quillane --batch --layout L.json --out DIR [options] FILE...</translation>
    </message>
    <message>
        <source>      quillane --batch --layout L.json --out DIR --files-from LIST [选项]</source>
        <translation>       quillane --batch --layout L.json --out DIR --files-from LIST [options]</translation>
    </message>
    <message>
        <source>      quillane --batch --grid G | --detect D --out DIR [选项] FILE...</source>
        <translation>       quillane --batch --grid G | --detect D --out DIR [options] FILE...</translation>
    </message>
    <message>
        <source>按布局文件裁切每个源图片 (文件，或文件夹中的图片)，把每个选区写成</source>
        <translation>Cuts every source image (files, or the images in folders) with a layout file and writes each selection</translation>
    </message>
    <message>
        <source>DIR 中的 PNG 文件；不带 --batch 时启动窗口。标准输出每个选区一行 JSON。</source>
        <translation>as a PNG file in DIR; without --batch the window starts. Standard output gets one JSON line per selection.</translation>
    </message>
    <message>
        <source>选项:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>退出状态: 0 全部写入或跳过；1 有源图片或文件失败；2 用法错误或布局无效 (未写入任何文件)；</source>
        <translation>Exit status: 0 all written or skipped; 1 a source image or file failed; 2 usage error or invalid layout (nothing written);</translation>
    </message>
    <message>
        <source>          130/143/141 被 SIGINT/SIGTERM 中断或输出管道被关闭 (正在写的文件已完成，用 skip 重新运行即可续做)。</source>
        <translation>             130/143/141 interrupted by SIGINT/SIGTERM or a closed output pipe (files in progress are finished; rerun with skip to resume).</translation>
    </message>
    <message>
        <source>无法写入清单 %1: 文件夹不存在: %2</source>
        <translation>Cannot write manifest %1: folder does not exist: %2</translation>
    </message>
    <message>
        <source>无法写入清单 %1: 是文件夹</source>
        <translation>Cannot write manifest %1: is a folder</translation>
    </message>
    <message>
        <source>--merge-manifests 的 OUT 不能是要合并的清单: %1</source>
        <translation>The OUT of --merge-manifests cannot be a manifest being merged: %1</translation>
    </message>
    <message>
        <source>已合并 %1 份清单到 %2: 源图片 %3/%4 个 (有失败的 %5 个)，写入 %6 个文件，跳过 %7 个，失败 %8 个</source>
        <translation>Merged %1 manifests into %2: source images %3/%4 (%5 with failures), %6 files written, %7 skipped, %8 failed</translation>
    </message>
    <message>
        <source>有 %1 个源图片没有记录 (运行被中断?)</source>
        <translation>%1 source images have no record (was the run interrupted?)</translation>
    </message>
    <message>
        <source>有 %1 个源图片没有记录: 缺少第 %2 份的清单 (共 %3 份)</source>
        <translation>%1 source images have no record: the manifests of shares %2 are missing (of %3)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>把每个裁切结果裁到内容并留边，如 pad=4 或 canvas=64x64,background=transparent (见 docs/detection.md)</source>
        <translation>Trim every cut to its content and pad it, e.g. pad=4 or canvas=64x64,background=transparent (see docs/detection.md)</translation>
    </message>
    <message>
        <source>命名模板，如 {name}/{stem}：/ 分出子文件夹 (见 docs/names-and-datasets.md)</source>
        <translation>Naming template, e.g. {name}/{stem}: / makes subfolders (see docs/names-and-datasets.md)</translation>
    </message>
    <message>
        <source>把选区框写成一个 COCO JSON 文件</source>
        <translation>Write the selection boxes as one COCO JSON file</translation>
    </message>
    <message>
        <source>把选区框写成 YOLO 标注：每个源图片一个 .txt，类别在 classes.txt</source>
        <translation>Write the selection boxes as YOLO labels: one .txt per source image, classes in classes.txt</translation>
    </message>
    <message>
        <source>--scale 的值无效: &quot;%1&quot; (%2)</source>
        <translation>Invalid value of --scale: &quot;%1&quot; (%2)</translation>
    </message>
    <message>
        <source>无法写入 COCO 文件 %1: %2</source>
        <translation>Cannot write the COCO file %1: %2</translation>
    </message>
    <message>
        <source>无法写入 YOLO 标注 %1: 已存在且不是文件夹</source>
        <translation>Cannot write the YOLO labels %1: exists and is not a folder</translation>
    </message>
    <message>
        <source>注意: %1</source>
        <translation>Note: %1</translation>
    </message>
    <message>
        <source>输出格式 (默认 png；source：JPEG 源图输出 JPEG，其余输出 PNG)</source>
        <translation>Output format (default png; source: JPEG for JPEG sources, PNG for the others)</translation>
    </message>
    <message>
        <source>JPEG 与有损 WebP 的质量，1 到 100 (默认 90)</source>
        <translation>Quality of JPEG and lossy WebP, 1 to 100 (default 90)</translation>
    </message>
    <message>
        <source>WebP 使用无损压缩</source>
        <translation>Lossless WebP compression</translation>
    </message>
    <message>
        <source>JPEG 的底色，透明部分合成到它上面：#rrggbb 或颜色名 (默认 white)</source>
        <translation>JPEG matte colour that transparent parts are composed over: #rrggbb or a colour name (default white)</translation>
    </message>
    <message>
        <source>位深：8 位 (默认)，或与源图相同 (16 位 PNG 源图输出 16 位 PNG)</source>
        <translation>Bit depth: 8 bits (default), or as the source (16-bit PNG sources give 16-bit PNGs)</translation>
    </message>
    <message>
        <source>输出缩放 (Lanczos-3)：倍数如 0.5、2，或 long=N 使最长边为 N 像素</source>
        <translation>Output scale (Lanczos-3): a factor such as 0.5 or 2, or long=N for a longest side of N pixels</translation>
    </message>
    <message>
        <source>PNG 压缩级别：0 不压缩，12 最小最慢 (默认 6)</source>
        <translation>PNG compression level: 0 none, 12 smallest and slowest (default 6)</translation>
    </message>
    <message>
        <source>按拍摄方向 (EXIF) 转正源图后再放置选区</source>
        <translation>Turn each source upright by its EXIF orientation before placing the selections</translation>
    </message>
    <message>
        <source>--name 中的 {date}、{time}、{timestamp} 随运行时间而变，重试无法写出相同的文件名，不能与 --manifest 同时使用</source>
        <translation>{date}, {time} and {timestamp} in --name change with the time of the run, so a retry could not write the same file names: they cannot be used with --manifest</translation>
    </message>
</context>
<context>
    <name>DetectDialog</name>
    <message>
        <source>自动识别选区</source>
        <translation>Detect selections</translation>
    </message>
    <message>
        <source>背景</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>自动判断</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>透明像素</source>
        <translation>Transparent pixels</translation>
    </message>
    <message>
        <source>边框颜色（边缘最常见的颜色）</source>
        <translation>Border colour (the most common edge colour)</translation>
    </message>
    <message>
        <source>透明阈值:</source>
        <translation>Alpha threshold:</translation>
    </message>
    <message>
        <source>颜色容差:</source>
        <translation>Colour tolerance:</translation>
    </message>
    <message>
        <source>区域</source>
        <translation>Regions</translation>
    </message>
    <message>
        <source>最小面积:</source>
        <translation>Minimum area:</translation>
    </message>
    <message>
        <source> 像素</source>
        <translation> px</translation>
    </message>
    <message>
        <source>合并距离:</source>
        <translation>Merge distance:</translation>
    </message>
    <message>
        <source>边距:</source>
        <translation>Margin:</translation>
    </message>
    <message>
        <source>行分组容差:</source>
        <translation>Row tolerance:</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>正在识别…</source>
        <translation>Detecting…</translation>
    </message>
    <message>
        <source>找到 %1 个区域</source>
        <translation>%1 regions found</translation>
    </message>
    <message>
        <source>背景：边框颜色 %1</source>
        <translation>Background: border colour %1</translation>
    </message>
    <message>
        <source>背景：透明像素</source>
        <translation>Background: transparent pixels</translation>
    </message>
    <message>
        <source>名称模式:</source>
        <translation>Name pattern:</translation>
    </message>
    <message>
        <source>自动（扫描件转正）</source>
        <translation>Auto (straighten scans)</translation>
    </message>
    <message>
        <source>总是转正</source>
        <translation>Always straighten</translation>
    </message>
    <message>
        <source>不转正</source>
        <translation>Never straighten</translation>
    </message>
    <message>
        <source>倾斜区域:</source>
        <translation>Tilted regions:</translation>
    </message>
</context>
<context>
    <name>EditCommands</name>
    <message>
        <source>已撤销添加选区</source>
        <translation>Undid adding the selection</translation>
    </message>
    <message>
        <source>已重做添加选区</source>
        <translation>Redid adding the selection</translation>
    </message>
    <message>
        <source>已恢复删除的选区</source>
        <translation>Restored the deleted selection</translation>
    </message>
    <message>
        <source>已重做删除选区</source>
        <translation>Redid deleting the selection</translation>
    </message>
    <message>
        <source>已恢复%2个选区</source>
        <translation>Restored %2 selections</translation>
    </message>
    <message>
        <source>已重做清除所有选区</source>
        <translation>Redid clearing all selections</translation>
    </message>
    <message>
        <source>已撤销放置%2个选区</source>
        <translation>Undid placing %2 selections</translation>
    </message>
    <message>
        <source>已重做放置%2个选区</source>
        <translation>Redid placing %2 selections</translation>
    </message>
    <message>
        <source>已撤销移动选区</source>
        <translation>Undid the move</translation>
    </message>
    <message>
        <source>已重做移动选区</source>
        <translation>Redid the move</translation>
    </message>
    <message>
        <source>已撤销调整大小</source>
        <translation>Undid the resize</translation>
    </message>
    <message>
        <source>已重做调整大小</source>
        <translation>Redid the resize</translation>
    </message>
    <message>
        <source>已撤销修改选区属性</source>
        <translation>Undid the property change</translation>
    </message>
    <message>
        <source>已重做修改选区属性</source>
        <translation>Redid the property change</translation>
    </message>
    <message>
        <source>没有可撤销的操作</source>
        <translation>Nothing to undo</translation>
    </message>
    <message>
        <source>没有可重做的操作</source>
        <translation>Nothing to redo</translation>
    </message>
    <message>
        <source>没有可清除的选区</source>
        <translation>No selections to clear</translation>
    </message>
    <message>
        <source>已清除所有选区</source>
        <translation>All selections cleared</translation>
    </message>
    <message>
        <source>请先选中要清除的选区</source>
        <translation>Select the selections to clear first</translation>
    </message>
    <message>
        <source>已清除%1个选区</source>
        <translation>%1 selections cleared</translation>
    </message>
    <message>
        <source>请先选中一个选区</source>
        <translation>Select one selection first</translation>
    </message>
    <message>
        <source>选区属性已修改</source>
        <translation>Selection properties changed</translation>
    </message>
</context>
<context>
    <name>ExportOptionsDialog</name>
    <message>
        <source>导出选项</source>
        <translation>Export options</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FailedSourcesView</name>
    <message>
        <source>失败的源图片:</source>
        <translation>Failed sources:</translation>
    </message>
    <message>
        <source>… 另有 %1 个</source>
        <translation>… and %1 more</translation>
    </message>
    <message>
        <source>显示全部 (%1)</source>
        <translation>Show all (%1)</translation>
    </message>
    <message>
        <source>失败的源图片</source>
        <translation>Failed sources</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>GeneratorCommands</name>
    <message>
        <source>请先加载图片</source>
        <translation>Load an image first</translation>
    </message>
    <message>
        <source>已添加%1个网格选区</source>
        <translation>%1 grid selections added</translation>
    </message>
    <message>
        <source>已添加%1个识别选区</source>
        <translation>%1 detected selections added</translation>
    </message>
</context>
<context>
    <name>GeneratorForm</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>GridDialog</name>
    <message>
        <source>网格选区</source>
        <translation>Grid selections</translation>
    </message>
    <message>
        <source>网格</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>按行数和列数</source>
        <translation>By rows and columns</translation>
    </message>
    <message>
        <source>按单元格尺寸</source>
        <translation>By cell size</translation>
    </message>
    <message>
        <source>行数:</source>
        <translation>Rows:</translation>
    </message>
    <message>
        <source>列数:</source>
        <translation>Columns:</translation>
    </message>
    <message>
        <source>单元格宽度:</source>
        <translation>Cell width:</translation>
    </message>
    <message>
        <source>单元格高度:</source>
        <translation>Cell height:</translation>
    </message>
    <message>
        <source>偏移与间距</source>
        <translation>Offset and gap</translation>
    </message>
    <message>
        <source>水平偏移:</source>
        <translation>Horizontal offset:</translation>
    </message>
    <message>
        <source>垂直偏移:</source>
        <translation>Vertical offset:</translation>
    </message>
    <message>
        <source>水平间距:</source>
        <translation>Horizontal gap:</translation>
    </message>
    <message>
        <source>垂直间距:</source>
        <translation>Vertical gap:</translation>
    </message>
    <message>
        <source>选区</source>
        <translation>Selections</translation>
    </message>
    <message>
        <source>形状:</source>
        <translation>Shape:</translation>
    </message>
    <message>
        <source>圆角:</source>
        <translation>Corner:</translation>
    </message>
    <message>
        <source>留空</source>
        <translation>Leave empty</translation>
    </message>
    <message>
        <source>拉伸最后一行和一列</source>
        <translation>Stretch the last row and column</translation>
    </message>
    <message>
        <source>剩余部分:</source>
        <translation>Remainder:</translation>
    </message>
    <message>
        <source>无法生成网格：%1</source>
        <translation>No grid: %1</translation>
    </message>
    <message>
        <source>共 %1 个选区</source>
        <translation>%1 selections</translation>
    </message>
    <message>
        <source>名称模式:</source>
        <translation>Name pattern:</translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>打开图片</source>
        <translation>Open image</translation>
    </message>
    <message>
        <source>：点击工具栏&quot;打开图片&quot;按钮，或直接将图片文件拖入窗口</source>
        <translation>: click &quot;Open image&quot; on the tool bar, or drop an image file on the window</translation>
    </message>
    <message>
        <source>添加选区</source>
        <translation>Add selections</translation>
    </message>
    <message>
        <source>：从左侧形状栏拖动你需要的形状到图片上，调整位置和大小</source>
        <translation>: drag the shape you need from the left panel onto the image, then adjust its place and size</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>：点击&quot;全部导出&quot;按钮，所有选区会自动导出为单独的图片文件</source>
        <translation>: click &quot;Export all&quot;; every selection is exported as an image file of its own</translation>
    </message>
    <message>
        <source>正方形/圆形</source>
        <translation>Square/circle</translation>
    </message>
    <message>
        <source>：可统一调整尺寸大小，勾选预览后直接拖动形状边缘即可缩放</source>
        <translation>: one size for both sides; with the preview checked, drag the shape&apos;s edge to resize it</translation>
    </message>
    <message>
        <source>矩形/圆角矩形</source>
        <translation>Rectangle/rounded rectangle</translation>
    </message>
    <message>
        <source>：可分别调整宽度、高度，还能设置圆角大小，拖动边缘可自由调整</source>
        <translation>: width and height apart, with a corner radius; drag the edges freely</translation>
    </message>
    <message>
        <source>尺寸预览</source>
        <translation>Size preview</translation>
    </message>
    <message>
        <source>：勾选后画布会显示蓝色预览形状，默认处于选中状态，鼠标移到边缘直接拖动即可调整尺寸，输入框会同步更新数值</source>
        <translation>: when checked, the canvas shows a blue preview shape, already selected; drag its edge to change the size, and the fields follow</translation>
    </message>
    <message>
        <source>形状调整</source>
        <translation>Adjusting shapes</translation>
    </message>
    <message>
        <source>：选中形状后可以拖动位置，拖动边缘/角落控制点可以调整大小，正方形/圆形会自动保持宽高比</source>
        <translation>: drag a selected shape to move it, drag its edge or corner handles to resize it; squares and circles keep their aspect ratio</translation>
    </message>
    <message>
        <source>吸附对齐</source>
        <translation>Snapping</translation>
    </message>
    <message>
        <source>：拖动形状时会自动吸附到图片边缘和其他形状边界，方便对齐排列</source>
        <translation>: a dragged shape snaps to the image edges and to other shapes, for easy alignment</translation>
    </message>
    <message>
        <source>Ctrl + 滚轮</source>
        <translation>Ctrl + wheel</translation>
    </message>
    <message>
        <source>缩放画布</source>
        <translation>Zoom the canvas</translation>
    </message>
    <message>
        <source>重置缩放</source>
        <translation>Reset the zoom</translation>
    </message>
    <message>
        <source>导出所有选区</source>
        <translation>Export all selections</translation>
    </message>
    <message>
        <source>清除图片</source>
        <translation>Clear image</translation>
    </message>
    <message>
        <source>撤销上一个添加的形状</source>
        <translation>Undo the last added shape</translation>
    </message>
    <message>
        <source>删除选中的形状</source>
        <translation>Delete the selected shapes</translation>
    </message>
    <message>
        <source>复制粘贴选中的形状</source>
        <translation>Copy and paste the selected shape</translation>
    </message>
    <message>
        <source>微调选中形状位置（上下左右）</source>
        <translation>Nudge the selected shapes (up, down, left, right)</translation>
    </message>
    <message>
        <source>关闭程序</source>
        <translation>Close the program</translation>
    </message>
    <message>
        <source>文件名前缀</source>
        <translation>File name prefix</translation>
    </message>
    <message>
        <source>：导出的文件会以该前缀开头，自动编号，例如前缀&quot;截图&quot;会生成&quot;截图_1.png&quot;、&quot;截图_2.png&quot;</source>
        <translation>: exported files start with this prefix and are numbered, e.g. the prefix &quot;shot&quot; gives &quot;shot_1.png&quot;, &quot;shot_2.png&quot;</translation>
    </message>
    <message>
        <source>导出格式</source>
        <translation>Export format</translation>
    </message>
    <message>
        <source>：支持PNG（透明背景）、JPG、BMP等格式</source>
        <translation>: PNG (transparent background), JPG, BMP and others</translation>
    </message>
    <message>
        <source>导出路径</source>
        <translation>Export folder</translation>
    </message>
    <message>
        <source>：可自定义设置导出文件的保存目录</source>
        <translation>: the folder the exported files are saved in can be chosen</translation>
    </message>
    <message>
        <source>按住Shift键拖动形状可以保持水平/垂直方向移动</source>
        <translation>Hold Shift while dragging a shape to move it only horizontally or vertically</translation>
    </message>
    <message>
        <source>多个形状可以框选后一起拖动调整位置</source>
        <translation>Select several shapes with a rubber band and drag them together</translation>
    </message>
    <message>
        <source>相同尺寸的形状可以先设置好参数再拖动，无需重复调整</source>
        <translation>For shapes of one size, set the size first and then drag them, with no adjusting each time</translation>
    </message>
    <message>
        <source>支持透明PNG图片的选区导出，会保留原图片的透明度</source>
        <translation>Selections of transparent PNG images keep the image&apos;s transparency when exported</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Shortcuts</translation>
    </message>
    <message>
        <source>功能</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>🎉 彩蛋解锁！</source>
        <translation>🎉 Easter egg unlocked!</translation>
    </message>
    <message>
        <source>欢迎发现隐藏彩蛋！</source>
        <translation>You found the hidden easter egg!</translation>
    </message>
    <message>
        <source>Quorvath论坛：</source>
        <translation>Quorvath forum: </translation>
    </message>
    <message>
        <source>前往论坛</source>
        <translation>Go to the forum</translation>
    </message>
    <message>
        <source>啊哦~</source>
        <translation>Uh-oh~</translation>
    </message>
    <message>
        <source>帮助被猫猫叼走了</source>
        <translation>A cat ran off with the help</translation>
    </message>
    <message>
        <source>快去围住猫猫抢回帮助文档！</source>
        <translation>Go and catch the cat to get the help back!</translation>
    </message>
    <message>
        <source>抓猫猫！</source>
        <translation>Catch the cat!</translation>
    </message>
    <message>
        <source>Quillane 使用手册</source>
        <translation>Quillane user manual</translation>
    </message>
    <message>
        <source>功能介绍</source>
        <translation>What it does</translation>
    </message>
    <message>
        <source>本工具可以快速在图片上添加选区形状，批量导出选区对应的图片文件，适用于批量截图、素材裁剪、标注导出等场景。</source>
        <translation>This tool puts selection shapes on an image quickly and exports the image file of every selection at once: for batches of screenshots, cutting assets, exporting annotations and the like.</translation>
    </message>
    <message>
        <source>快速开始</source>
        <translation>Quick start</translation>
    </message>
    <message>
        <source>形状使用说明</source>
        <translation>Shapes</translation>
    </message>
    <message>
        <source>设置说明</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>使用技巧</source>
        <translation>Tips</translation>
    </message>
    <message>
        <source>版本 %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>使用帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>Manual</translation>
    </message>
</context>
<context>
    <name>ImageCropperWindow</name>
    <message>
        <source>快捷键: Ctrl+滚轮(缩放), Ctrl+0(重置), Ctrl+S(导出), Ctrl+Q(清图), Ctrl+Z(撤销), Ctrl+C/V(复制/粘贴), Delete(删除), W/A/S/D(微调)</source>
        <translation>Keys: Ctrl+wheel zoom, Ctrl+0 reset, Ctrl+S export, Ctrl+Q clear image, Ctrl+Z undo, Ctrl+C/V copy/paste, Delete, W/A/S/D nudge</translation>
    </message>
    <message>
        <source>已选 %1 个选区</source>
        <translation>%1 selections selected</translation>
    </message>
    <message>
        <source>X: %1  Y: %2  宽: %3  高: %4</source>
        <translation>X: %1  Y: %2  W: %3  H: %4</translation>
    </message>
    <message>
        <source>导出完成：已成功导出 %1 张图片到 %2</source>
        <translation>Export finished: %1 images exported to %2</translation>
    </message>
    <message>
        <source>，%1 张失败（详见日志）</source>
        <translation>, %1 failed (see the log)</translation>
    </message>
    <message>
        <source>选择图片</source>
        <translation>Choose an image</translation>
    </message>
    <message>
        <source>功能工具栏</source>
        <translation>Tool bar</translation>
    </message>
    <message>
        <source>打开图片</source>
        <translation>Open image</translation>
    </message>
    <message>
        <source>粘贴图片</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>全部导出</source>
        <translation>Export all</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>清除所有选区</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>清除选中选区</source>
        <translation>Clear selected</translation>
    </message>
    <message>
        <source>清除图片</source>
        <translation>Clear image</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>打开图片…</source>
        <translation>Open image…</translation>
    </message>
    <message>
        <source>最近打开</source>
        <translation>Recent images</translation>
    </message>
    <message>
        <source>保存选区布局…</source>
        <translation>Save selection layout…</translation>
    </message>
    <message>
        <source>载入选区布局…</source>
        <translation>Load selection layout…</translation>
    </message>
    <message>
        <source>最近的选区布局</source>
        <translation>Recent layouts</translation>
    </message>
    <message>
        <source>批量导出…</source>
        <translation>Batch export…</translation>
    </message>
    <message>
        <source>打开导出文件夹</source>
        <translation>Open export folder</translation>
    </message>
    <message>
        <source>导出时写清单</source>
        <translation>Write a manifest on export</translation>
    </message>
    <message>
        <source>网格选区…</source>
        <translation>Grid selections…</translation>
    </message>
    <message>
        <source>自动识别选区…</source>
        <translation>Detect selections…</translation>
    </message>
    <message>
        <source>换图时保留选区</source>
        <translation>Keep selections for a new image</translation>
    </message>
    <message>
        <source>撤销	Ctrl+Z</source>
        <translation>Undo	Ctrl+Z</translation>
    </message>
    <message>
        <source>重做	Ctrl+Y</source>
        <translation>Redo	Ctrl+Y</translation>
    </message>
    <message>
        <source>全选选区</source>
        <translation>Select all selections</translation>
    </message>
    <message>
        <source>选区属性…	Enter</source>
        <translation>Selection properties…	Enter</translation>
    </message>
    <message>
        <source>撤销移动与调整大小</source>
        <translation>Undo moves and resizes</translation>
    </message>
    <message>
        <source>适应窗口</source>
        <translation>Fit window</translation>
    </message>
    <message>
        <source>打开图片时适应窗口</source>
        <translation>Fit window when opening an image</translation>
    </message>
    <message>
        <source>位置: %1, %2</source>
        <translation>Position: %1, %2</translation>
    </message>
    <message>
        <source>选区数: %1</source>
        <translation>Selections: %1</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>保存目录创建失败: %1: %2</source>
        <translation>Cannot make the save folder: %1: %2</translation>
    </message>
    <message>
        <source>设置已保存</source>
        <translation>Settings saved</translation>
    </message>
    <message>
        <source>设置保存失败</source>
        <translation>Cannot save the settings</translation>
    </message>
    <message>
        <source>文件名前缀不能包含 \ / : * ? &quot; &lt; &gt; | 等特殊字符</source>
        <translation>The file name prefix cannot hold special characters such as \ / : * ? &quot; &lt; &gt; |</translation>
    </message>
    <message>
        <source>前缀:</source>
        <translation>Prefix:</translation>
    </message>
    <message>
        <source>输入文件名前缀</source>
        <translation>File name prefix</translation>
    </message>
    <message>
        <source>文件名前缀</source>
        <translation>File name prefix</translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation>%1 - %2</translation>
    </message>
    <message>
        <source>尺寸:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>size</translation>
    </message>
    <message>
        <source>宽度:</source>
        <translation>W:</translation>
    </message>
    <message>
        <source>宽度</source>
        <translation>width</translation>
    </message>
    <message>
        <source>高度:</source>
        <translation>H:</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>height</translation>
    </message>
    <message>
        <source>圆角:</source>
        <translation>Corner:</translation>
    </message>
    <message>
        <source>圆角</source>
        <translation>corner radius</translation>
    </message>
    <message>
        <source>尺寸预览</source>
        <translation>size preview</translation>
    </message>
    <message>
        <source>尺寸已自动调整为图片最大尺寸%1px</source>
        <translation>Size set to the image&apos;s largest size, %1px</translation>
    </message>
    <message>
        <source>宽度已自动调整为图片最大宽度%1px</source>
        <translation>Width set to the image&apos;s width, %1px</translation>
    </message>
    <message>
        <source>高度已自动调整为图片最大高度%1px</source>
        <translation>Height set to the image&apos;s height, %1px</translation>
    </message>
    <message>
        <source>圆角不能超过最小边长的一半，最大支持%1px</source>
        <translation>The corner radius cannot pass half the shorter side: at most %1px</translation>
    </message>
    <message>
        <source>添加正方形</source>
        <translation>Add square</translation>
    </message>
    <message>
        <source>添加矩形</source>
        <translation>Add rectangle</translation>
    </message>
    <message>
        <source>添加圆形</source>
        <translation>Add circle</translation>
    </message>
    <message>
        <source>画布</source>
        <translation>Canvas</translation>
    </message>
    <message>
        <source>图片与选区。方向键移动选中的选区 (Shift 每次 10 像素)，Enter 打开选区属性，Delete 清除选中选区</source>
        <translation>The image and its selections. Arrow keys move the selected selections (10 pixels with Shift), Enter opens their properties, Delete clears them</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>缩放比例</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>缩放重置为 100% (Ctrl+0)</source>
        <translation>Zoom back to 100% (Ctrl+0)</translation>
    </message>
    <message>
        <source>缩放到整张图片都能看到 (Ctrl+9)</source>
        <translation>Zoom so that the whole image shows (Ctrl+9)</translation>
    </message>
    <message>
        <source>已从最近打开中移除: %1</source>
        <translation>Removed from the recent images: %1</translation>
    </message>
    <message>
        <source>已从最近的选区布局中移除: %1</source>
        <translation>Removed from the recent layouts: %1</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>界面语言已保存</source>
        <translation>Language saved</translation>
    </message>
    <message>
        <source>界面语言已保存，重新启动程序后生效</source>
        <translation>Language saved; it takes effect when the program starts again</translation>
    </message>
    <message>
        <source>正在处理，请稍候</source>
        <translation>Busy, please wait</translation>
    </message>
    <message>
        <source>加载图片</source>
        <translation>Loading image</translation>
    </message>
    <message>
        <source>正在加载图片…</source>
        <translation>Loading the image…</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>图片加载失败: %1</source>
        <translation>Cannot load the image: %1</translation>
    </message>
    <message>
        <source>图片粘贴成功</source>
        <translation>Image pasted</translation>
    </message>
    <message>
        <source>剪贴板中无图片</source>
        <translation>No image on the clipboard</translation>
    </message>
    <message>
        <source>粘贴失败</source>
        <translation>Cannot paste</translation>
    </message>
    <message>
        <source>导出失败：无图片或选区</source>
        <translation>Export failed: no image or no selections</translation>
    </message>
    <message>
        <source>导出失败：保存路径不存在</source>
        <translation>Export failed: the save folder does not exist</translation>
    </message>
    <message>
        <source>正在导出第 %1/%2 张图片…</source>
        <translation>Exporting image %1/%2…</translation>
    </message>
    <message>
        <source>导出已停止：未完成的图片不再导出</source>
        <translation>Export stopped: unfinished images are not exported</translation>
    </message>
    <message>
        <source>清单写入失败</source>
        <translation>Cannot write the manifest</translation>
    </message>
    <message>
        <source>导出失败：%1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <source>导出已取消：已导出 %1 张图片</source>
        <translation>Export cancelled: %1 images exported</translation>
    </message>
    <message>
        <source>导出失败：未能导出任何图片</source>
        <translation>Export failed: no image was exported</translation>
    </message>
    <message>
        <source>请先加载图片</source>
        <translation>Load an image first</translation>
    </message>
    <message>
        <source>请先选中要复制的选区</source>
        <translation>Select the selection to copy first</translation>
    </message>
    <message>
        <source>选区已复制</source>
        <translation>Selection copied</translation>
    </message>
    <message>
        <source>预览形状已粘贴为选区</source>
        <translation>Preview shape pasted as a selection</translation>
    </message>
    <message>
        <source>选区已粘贴</source>
        <translation>Selection pasted</translation>
    </message>
    <message>
        <source>没有可粘贴的选区或预览形状</source>
        <translation>No selection or preview shape to paste</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>文件命名…</source>
        <translation>File naming…</translation>
    </message>
    <message>
        <source>导出选项…</source>
        <translation>Export options…</translation>
    </message>
    <message>
        <source>选区(&amp;S)</source>
        <translation>&amp;Selections</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>视图(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>显示导出序号</source>
        <translation>Show export numbers</translation>
    </message>
    <message>
        <source>所有支持的图片 (%1)</source>
        <translation>All supported images (%1)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>Language</name>
    <message>
        <source>简体中文</source>
        <extracomment>The name of the language of this translation, in that language.</extracomment>
        <translation>English</translation>
    </message>
</context>
<context>
    <name>LayoutCommands</name>
    <message>
        <source>选区布局 (*.json)</source>
        <translation>Selection layouts (*.json)</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>保存选区布局</source>
        <translation>Save selection layout</translation>
    </message>
    <message>
        <source>载入选区布局</source>
        <translation>Load selection layout</translation>
    </message>
    <message>
        <source>图片尺寸不同</source>
        <translation>Image sizes differ</translation>
    </message>
    <message>
        <source>布局保存时的图片尺寸为 %1x%2，当前图片为 %3x%4。</source>
        <translation>The layout was saved on an image of %1x%2; the current image is %3x%4.</translation>
    </message>
    <message>
        <source>按原位置放置</source>
        <translation>Place as saved</translation>
    </message>
    <message>
        <source>按比例缩放</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请先加载图片</source>
        <translation>Load an image first</translation>
    </message>
    <message>
        <source>没有可保存的选区</source>
        <translation>No selections to save</translation>
    </message>
    <message>
        <source>选区布局已保存</source>
        <translation>Selection layout saved</translation>
    </message>
    <message>
        <source>选区布局保存失败</source>
        <translation>Cannot save the selection layout</translation>
    </message>
    <message>
        <source>选区布局载入失败: %1</source>
        <translation>Cannot load the selection layout: %1</translation>
    </message>
    <message>
        <source>已载入%1个选区</source>
        <translation>%1 selections loaded</translation>
    </message>
    <message>
        <source>正在处理，请稍候</source>
        <translation>Busy, please wait</translation>
    </message>
    <message>
        <source>输出文件夹创建失败: %1: %2</source>
        <translation>Cannot make the output folder: %1: %2</translation>
    </message>
    <message>
        <source>批量导出完成：已写入 %1 个文件，%2 个失败（详见日志）</source>
        <translation>Batch export finished: %1 files written, %2 failed (see the log)</translation>
    </message>
    <message>
        <source>批量导出完成：已写入 %1 个文件</source>
        <translation>Batch export finished: %1 files written</translation>
    </message>
    <message>
        <source>批量导出失败：%1</source>
        <translation>Batch export failed: %1</translation>
    </message>
    <message>
        <source>保存路径不存在</source>
        <translation>The save folder does not exist</translation>
    </message>
    <message>
        <source>无法打开文件夹</source>
        <translation>Cannot open the folder</translation>
    </message>
    <message>
        <source>选区框写入失败：%1</source>
        <translation>Could not write the boxes: %1</translation>
    </message>
</context>
<context>
    <name>NamePatternField</name>
    <message>
        <source>不命名 (如 %1)</source>
        <translation>No names (e.g. %1)</translation>
    </message>
    <message>
        <source>占位符: {n} 序号，{row} 行，{col} 列 (从 1 起；{n:03} 补零)</source>
        <translation>Placeholders: {n} number, {row} row, {col} column (from 1; {n:03} zero-padded)</translation>
    </message>
    <message>
        <source>占位符: {n} 序号 (从 1 起；{n:03} 补零)</source>
        <translation>Placeholders: {n} number (from 1; {n:03} zero-padded)</translation>
    </message>
    <message>
        <source>名称模式</source>
        <translation>Name pattern</translation>
    </message>
</context>
<context>
    <name>NameTemplateField</name>
    <message>
        <source>默认命名 (如 {name}/{stem}、{prefix}_{n:03})</source>
        <translation>Default names (e.g. {name}/{stem}, {prefix}_{n:03})</translation>
    </message>
    <message>
        <source>占位符: {prefix} {stem} {n} {n:03} {name} {shape} {x} {y} {w} {h} {date} {time} {timestamp}；/ 分出子文件夹</source>
        <translation>Placeholders: {prefix} {stem} {n} {n:03} {name} {shape} {x} {y} {w} {h} {date} {time} {timestamp}; / makes subfolders</translation>
    </message>
    <message>
        <source>第一个文件: %1</source>
        <translation>First file: %1</translation>
    </message>
    <message>
        <source>命名模板</source>
        <translation>Naming template</translation>
    </message>
</context>
<context>
    <name>NamingDialog</name>
    <message>
        <source>文件命名</source>
        <translation>File naming</translation>
    </message>
    <message>
        <source>全部导出的命名模板 (留空为默认命名):</source>
        <translation>Naming template of Export all (empty: the default names):</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>OutputOptionsForm</name>
    <message>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>WebP</source>
        <translation>WebP</translation>
    </message>
    <message>
        <source>与源图相同 (JPEG 源图为 JPEG，其余为 PNG)</source>
        <translation>Same as source (JPEG for JPEG sources, PNG otherwise)</translation>
    </message>
    <message>
        <source>格式:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>1 到 100</source>
        <translation>1 to 100</translation>
    </message>
    <message>
        <source>质量 (JPEG、WebP):</source>
        <translation>Quality (JPEG, WebP):</translation>
    </message>
    <message>
        <source>WebP 无损</source>
        <translation>WebP lossless</translation>
    </message>
    <message>
        <source>#rrggbb 或颜色名</source>
        <translation>#rrggbb or a colour name</translation>
    </message>
    <message>
        <source>底色 (JPEG 的透明部分):</source>
        <translation>Matte (JPEG&apos;s transparent parts):</translation>
    </message>
    <message>
        <source>8 位</source>
        <translation>8 bits</translation>
    </message>
    <message>
        <source>与源图相同</source>
        <translation>Same as source</translation>
    </message>
    <message>
        <source>位深:</source>
        <translation>Bit depth:</translation>
    </message>
    <message>
        <source>不缩放；如 0.5、2 或 long=1024</source>
        <translation>No scaling; e.g. 0.5, 2 or long=1024</translation>
    </message>
    <message>
        <source>缩放:</source>
        <translation>Scale:</translation>
    </message>
    <message>
        <source>0 到 12</source>
        <translation>0 to 12</translation>
    </message>
    <message>
        <source>PNG 压缩级别:</source>
        <translation>PNG compression level:</translation>
    </message>
    <message>
        <source>按拍摄方向</source>
        <translation>Upright by EXIF orientation</translation>
    </message>
    <message>
        <source>质量</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>底色</source>
        <translation>Matte</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>PNG 压缩级别</source>
        <translation>PNG compression level</translation>
    </message>
    <message>
        <source>%1无效：%2</source>
        <translation>%1 is invalid: %2</translation>
    </message>
</context>
<context>
    <name>QIODevice</name>
    <message>
        <source>Unknown error</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>QSaveFile</name>
    <message>
        <source>Filename refers to a directory</source>
        <translation>Filename refers to a directory</translation>
    </message>
</context>
<context>
    <name>Reason</name>
    <message>
        <source>文件不存在</source>
        <translation>file does not exist</translation>
    </message>
    <message>
        <source>不是文件</source>
        <translation>not a file</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>是文件夹</source>
        <translation>is a folder</translation>
    </message>
    <message>
        <source>路径为空</source>
        <translation>empty path</translation>
    </message>
    <message>
        <source>文件路径为空</source>
        <translation>empty file path</translation>
    </message>
    <message>
        <source>文件为空</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>无法读取文件: %1</source>
        <translation>cannot read the file: %1</translation>
    </message>
    <message>
        <source>已存在且不是文件夹</source>
        <translation>exists and is not a folder</translation>
    </message>
    <message>
        <source>%1 已存在且不是文件夹</source>
        <translation>%1 exists and is not a folder</translation>
    </message>
    <message>
        <source>无法创建文件夹</source>
        <translation>cannot make the folder</translation>
    </message>
    <message>
        <source>不是文件夹: %1</source>
        <translation>not a folder: %1</translation>
    </message>
    <message>
        <source>无法读取文件夹: %1</source>
        <translation>cannot read the folder: %1</translation>
    </message>
    <message>
        <source>文件夹不存在: %1</source>
        <translation>Folder does not exist: %1</translation>
    </message>
    <message>
        <source>输出文件夹不存在: %1</source>
        <translation>output folder does not exist: %1</translation>
    </message>
    <message>
        <source>无法创建文件 %1: %2</source>
        <translation>cannot create file %1: %2</translation>
    </message>
    <message>
        <source>写入文件失败 %1: 只写入 %2/%3 字节 (%4)</source>
        <translation>cannot write file %1: only %2/%3 bytes written (%4)</translation>
    </message>
    <message>
        <source>写入文件失败 %1: %2</source>
        <translation>cannot write file %1: %2</translation>
    </message>
    <message>
        <source>保存文件失败 %1: %2</source>
        <translation>cannot save file %1: %2</translation>
    </message>
    <message>
        <source>文件过大 (超过 %1 字节)</source>
        <translation>file too large (over %1 bytes)</translation>
    </message>
    <message>
        <source>文件过大 (%1 字节，最多 %2 字节)</source>
        <translation>file too large (%1 bytes, at most %2)</translation>
    </message>
    <message>
        <source>文件以 UTF-8 BOM 开头</source>
        <translation>the file starts with a UTF-8 BOM</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>file already exists</translation>
    </message>
    <message>
        <source>图片文件 (%1)</source>
        <translation>Image files (%1)</translation>
    </message>
    <message>
        <source>无法打开输出文件夹 %1</source>
        <translation>Cannot open the output folder %1</translation>
    </message>
    <message>
        <source>无法识别的图片格式</source>
        <translation>unrecognised image format</translation>
    </message>
    <message>
        <source>不支持的图片格式 (%1)</source>
        <translation>unsupported image format (%1)</translation>
    </message>
    <message>
        <source>图片解码失败: %1</source>
        <translation>cannot decode the image: %1</translation>
    </message>
    <message>
        <source>图片数据不完整或已损坏</source>
        <translation>the image data is incomplete or damaged</translation>
    </message>
    <message>
        <source>%1尺寸过大 (%2)</source>
        <translation>%1 too large (%2)</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>image</translation>
    </message>
    <message>
        <source>选区</source>
        <translation>selection</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>内存不足 (%1)</source>
        <translation>out of memory (%1)</translation>
    </message>
    <message>
        <source>内存不足 (%1x%2)</source>
        <translation>out of memory (%1x%2)</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>没有已加载的图片</source>
        <translation>no image loaded</translation>
    </message>
    <message>
        <source>选区不存在</source>
        <translation>the selection does not exist</translation>
    </message>
    <message>
        <source>选区坐标无效 (%1)</source>
        <translation>invalid selection coordinates (%1)</translation>
    </message>
    <message>
        <source>选区尺寸无效 (%1)</source>
        <translation>invalid selection size (%1)</translation>
    </message>
    <message>
        <source>选区尺寸过大 (%1)</source>
        <translation>selection too large (%1)</translation>
    </message>
    <message>
        <source>图片尺寸 %1 与布局的 %2 不同</source>
        <translation>image size %1 differs from the layout&apos;s %2</translation>
    </message>
    <message>
        <source>没有选区</source>
        <translation>no selections</translation>
    </message>
    <message>
        <source>PNG 编码失败: %1</source>
        <translation>PNG encoding failed: %1</translation>
    </message>
    <message>
        <source>JPEG 编码失败: %1</source>
        <translation>JPEG encoding failed: %1</translation>
    </message>
    <message>
        <source>WebP 编码失败: %1</source>
        <translation>WebP encoding failed: %1</translation>
    </message>
    <message>
        <source>压缩失败</source>
        <translation>compression failed</translation>
    </message>
    <message>
        <source>空图片</source>
        <translation>empty image</translation>
    </message>
    <message>
        <source>无法载入布局 %1: %2</source>
        <translation>cannot load layout %1: %2</translation>
    </message>
    <message>
        <source>无法保存布局 %1: %2</source>
        <translation>cannot save layout %1: %2</translation>
    </message>
    <message>
        <source>文件内容不是 JSON 对象</source>
        <translation>the file is not a JSON object</translation>
    </message>
    <message>
        <source>JSON 语法错误 (%1)</source>
        <translation>JSON syntax error (%1)</translation>
    </message>
    <message>
        <source>第 %1 行第 %2 列</source>
        <translation>line %1, column %2</translation>
    </message>
    <message>
        <source>JSON 中有数值超出范围</source>
        <translation>a number in the JSON is out of range</translation>
    </message>
    <message>
        <source>嵌套超过 %1 层</source>
        <translation>nested deeper than %1 levels</translation>
    </message>
    <message>
        <source>第 %1 个选区</source>
        <translation>selection %1</translation>
    </message>
    <message>
        <source>%1的 %2</source>
        <translation>%2 of %1</translation>
    </message>
    <message>
        <source>%1 缺失</source>
        <translation>%1 is missing</translation>
    </message>
    <message>
        <source>%1不是对象</source>
        <translation>%1 is not an object</translation>
    </message>
    <message>
        <source>%1 不是数字</source>
        <translation>%1 is not a number</translation>
    </message>
    <message>
        <source>%1 不是文本</source>
        <translation>%1 is not text</translation>
    </message>
    <message>
        <source>%1 不是数组</source>
        <translation>%1 is not an array</translation>
    </message>
    <message>
        <source>%1 必须在 %2 到 %3 之间</source>
        <translation>%1 must be between %2 and %3</translation>
    </message>
    <message>
        <source>%1 必须是 %2 到 %3 之间的整数</source>
        <translation>%1 must be a whole number between %2 and %3</translation>
    </message>
    <message>
        <source>%1 必须是 square、rectangle 或 circle</source>
        <translation>%1 must be square, rectangle or circle</translation>
    </message>
    <message>
        <source>%1是 %2，width 与 height 必须相等</source>
        <translation>%1 is a %2: width and height must be equal</translation>
    </message>
    <message>
        <source>%1 必须是 &quot;%2&quot;</source>
        <translation>%1 must be &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1 必须是 %2 或 %3 (文件为 %4)</source>
        <translation>%1 must be %2 or %3 (the file has %4)</translation>
    </message>
    <message>
        <source>%1 尺寸过大 (%2x%3)</source>
        <translation>%1 too large (%2x%3)</translation>
    </message>
    <message>
        <source>%1 有 %2 个，最多 %3 个</source>
        <translation>%1 has %2 entries, at most %3</translation>
    </message>
    <message>
        <source>第 %1 个选区的类型未知: %2</source>
        <translation>selection %1 has an unknown type: %2</translation>
    </message>
    <message>
        <source>图片尺寸无效 (%1x%2 -&gt; %3x%4)</source>
        <translation>invalid image size (%1x%2 -&gt; %3x%4)</translation>
    </message>
    <message>
        <source>无法写入清单 %1: %2</source>
        <translation>Cannot write manifest %1: %2</translation>
    </message>
    <message>
        <source>无法读取清单 %1: %2</source>
        <translation>cannot read manifest %1: %2</translation>
    </message>
    <message>
        <source>无法读取列表 %1: %2</source>
        <translation>cannot read list %1: %2</translation>
    </message>
    <message>
        <source>第 %1 行: %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>不是 Quillane 写出的清单格式</source>
        <translation>not a manifest written by Quillane</translation>
    </message>
    <message>
        <source>无法写入运行记录 %1: %2</source>
        <translation>cannot write run record %1: %2</translation>
    </message>
    <message>
        <source>运行记录 %1 无效: %2</source>
        <translation>run record %1 is invalid: %2</translation>
    </message>
    <message>
        <source>没有清单</source>
        <translation>no manifests</translation>
    </message>
    <message>
        <source>没有图片</source>
        <translation>no image</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>行数和列数应为 1 到 %1</source>
        <translation>rows and columns must be 1 to %1</translation>
    </message>
    <message>
        <source>网格共 %1 个单元格，超过上限 %2 个</source>
        <translation>the grid has %1 cells, more than the limit of %2</translation>
    </message>
    <message>
        <source>单元格宽度和高度应为 1 到 %1 像素</source>
        <translation>cell width and height must be 1 to %1 pixels</translation>
    </message>
    <message>
        <source>偏移和间距应为 0 到 %1 像素</source>
        <translation>offsets and gaps must be 0 to %1 pixels</translation>
    </message>
    <message>
        <source>圆角半径应为 0 到 %1 像素</source>
        <translation>the corner radius must be 0 to %1 pixels</translation>
    </message>
    <message>
        <source>未找到区域：整张图片都是背景</source>
        <translation>no regions found: the whole image is background</translation>
    </message>
    <message>
        <source>未找到区域：%1 个区域都小于最小面积 %2 像素</source>
        <translation>no regions found: all %1 regions are smaller than the minimum area of %2 pixels</translation>
    </message>
    <message>
        <source>找到 %1 个区域，超过上限 %2 个；请调大最小面积或合并距离</source>
        <translation>%1 regions found, more than the limit of %2; raise the minimum area or the merge distance</translation>
    </message>
    <message>
        <source>区域过多（超过 %1 个），请调大最小面积、容差或合并距离</source>
        <translation>too many regions (over %1); raise the minimum area, the tolerance or the merge distance</translation>
    </message>
    <message>
        <source>透明阈值和容差应为 0 到 %1</source>
        <translation>the alpha threshold and the tolerance must be 0 to %1</translation>
    </message>
    <message>
        <source>最小面积应为 1 到 %1 像素</source>
        <translation>the minimum area must be 1 to %1 pixels</translation>
    </message>
    <message>
        <source>合并距离和边距应为 0 到 %1 像素</source>
        <translation>the merge distance and the margin must be 0 to %1 pixels</translation>
    </message>
    <message>
        <source>行分组容差应为自动或 0 到 %1 像素</source>
        <translation>the row tolerance must be auto or 0 to %1 pixels</translation>
    </message>
    <message>
        <source>--%1 的值无效: &quot;%2&quot; (%3)</source>
        <translation>Invalid value of --%1: &quot;%2&quot; (%3)</translation>
    </message>
    <message>
        <source>--shard 的值无效: &quot;%1&quot; (应为 I/N，0 &lt;= I &lt; N)</source>
        <translation>invalid value of --shard: &quot;%1&quot; (expected I/N, 0 &lt;= I &lt; N)</translation>
    </message>
    <message>
        <source>--shard 的值无效: &quot;%1&quot; (应为 I/N、auto 或 auto/N，N &gt;= 1)</source>
        <translation>invalid value of --shard: &quot;%1&quot; (expected I/N, auto or auto/N, N &gt;= 1)</translation>
    </message>
    <message>
        <source>未知选项: --%1</source>
        <translation>unknown option: --%1</translation>
    </message>
    <message>
        <source>选项 --%1 不接受取值</source>
        <translation>Option --%1 takes no value</translation>
    </message>
    <message>
        <source>“%1”不是 键=值 的形式</source>
        <translation>&quot;%1&quot; is not of the form key=value</translation>
    </message>
    <message>
        <source>未知的键 %1（可用：%2）</source>
        <translation>unknown key %1 (known: %2)</translation>
    </message>
    <message>
        <source>%1 出现了两次</source>
        <translation>%1 is given twice</translation>
    </message>
    <message>
        <source>%1 没有值</source>
        <translation>%1 has no value</translation>
    </message>
    <message>
        <source>应为 1 到 100 的整数</source>
        <translation>expected a whole number from 1 to 100</translation>
    </message>
    <message>
        <source>应为 png、jpeg、webp 或 source</source>
        <translation>expected png, jpeg, webp or source</translation>
    </message>
    <message>
        <source>已存在且不是文件 (%1)</source>
        <translation>exists and is not a file (%1)</translation>
    </message>
    <message>
        <source>无法写入文件 %1: 已存在且不是文件 (%2)</source>
        <translation>cannot write the file %1: it exists and is not a file (%2)</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>符号链接</source>
        <translation>a symbolic link</translation>
    </message>
    <message>
        <source>特殊文件 (管道、套接字或设备)</source>
        <translation>a special file (pipe, socket or device)</translation>
    </message>
    <message>
        <source>跳过文件夹 %1: 是本次导出的输出或清单所在的文件夹</source>
        <translation>Skipped folder %1: it holds this export&apos;s output or manifest</translation>
    </message>
    <message>
        <source>跳过文件夹 %1: 其中有批量导出的清单</source>
        <translation>Skipped folder %1: it holds a batch export&apos;s manifest</translation>
    </message>
    <message>
        <source>选区共 %1 像素，超过每个源图片的上限 %2 像素 (源图片像素数的 %3 倍，至少 %4)</source>
        <translation>the selections cover %1 pixels, more than the limit of %2 pixels per source image (%3 times the source&apos;s pixels, at least %4)</translation>
    </message>
    <message>
        <source>缩放后尺寸过大 (%1x%2，上限 %3 像素)</source>
        <translation>too large after scaling (%1x%2, at most %3 pixels)</translation>
    </message>
    <message>
        <source>选区内没有内容，无法裁到内容</source>
        <translation>nothing inside the selection to trim to</translation>
    </message>
    <message>
        <source>内容 (%1) 大于画布 (%2)</source>
        <translation>the content (%1) is larger than the canvas (%2)</translation>
    </message>
    <message>
        <source>裁边结果尺寸过大 (%1)</source>
        <translation>the trimmed result is too large (%1)</translation>
    </message>
    <message>
        <source>图片过大</source>
        <translation>image too large</translation>
    </message>
    <message>
        <source>图片过大 (%1x%2)</source>
        <translation>image too large (%1x%2)</translation>
    </message>
    <message>
        <source>图片过大 (%1x%2，JPEG 每边最多 %3 像素)</source>
        <translation>image too large (%1x%2; JPEG allows at most %3 pixels a side)</translation>
    </message>
    <message>
        <source>图片过大 (%1x%2，WebP 每边最多 %3 像素)</source>
        <translation>image too large (%1x%2; WebP allows at most %3 pixels a side)</translation>
    </message>
    <message>
        <source>不是 RGBA 图片</source>
        <translation>not an RGBA image</translation>
    </message>
    <message>
        <source>不是 RGB 或灰度图片</source>
        <translation>not an RGB or greyscale image</translation>
    </message>
    <message>
        <source>质量 %1 不在 1 到 100 之间</source>
        <translation>quality %1 is not between 1 and 100</translation>
    </message>
    <message>
        <source>不是 16 位 PNG 图片 (位深 %1)</source>
        <translation>not a 16-bit PNG image (bit depth %1)</translation>
    </message>
    <message>
        <source>应为 %1 到 %2 的整数</source>
        <translation>should be a whole number from %1 to %2</translation>
    </message>
    <message>
        <source>应为 8 或 source</source>
        <translation>should be 8 or source</translation>
    </message>
    <message>
        <source>应为 #rrggbb 或颜色名 (如 white、black)</source>
        <translation>should be #rrggbb or a colour name (such as white, black)</translation>
    </message>
    <message>
        <source>应为大于 0、至多 %1 的倍数 (如 0.5、2)，或 long=N (最长边 N 像素，N 为 1 到 %2)</source>
        <translation>should be a factor above 0 and at most %1 (such as 0.5, 2), or long=N (a longest side of N pixels, N from 1 to %2)</translation>
    </message>
    <message>
        <source>pad 与 canvas 只能给出一个</source>
        <translation>give only one of pad and canvas</translation>
    </message>
    <message>
        <source>留边与画布只能选一个</source>
        <translation>choose only one of padding and canvas</translation>
    </message>
    <message>
        <source>留边应为 0 到 %1 像素</source>
        <translation>the padding should be 0 to %1 pixels</translation>
    </message>
    <message>
        <source>画布应为 1 到 %1 像素</source>
        <translation>the canvas should be 1 to %1 pixels</translation>
    </message>
    <message>
        <source>裁边参数无效：%1</source>
        <translation>invalid trim settings: %1</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1: %2</source>
        <translation>cannot create the folder %1: %2</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1: 已有%2，不会写入其中</source>
        <translation>cannot create the folder %1: there is already %2, nothing is written into it</translation>
    </message>
</context>
<context>
    <name>RecentMenu</name>
    <message>
        <source>%1（文件不存在）</source>
        <translation>%1 (file not found)</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>清除列表</source>
        <translation>Clear list</translation>
    </message>
</context>
<context>
    <name>SelectionPropertiesDialog</name>
    <message>
        <source>选区属性</source>
        <translation>Selection properties</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>宽:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>高:</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>圆角:</source>
        <translation>Corner:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无 (如 签名、cell_1_2)</source>
        <translation>None (e.g. signature, cell_1_2)</translation>
    </message>
    <message>
        <source>名称:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source> °</source>
        <translation> °</translation>
    </message>
    <message>
        <source>角度:</source>
        <translation>Angle:</translation>
    </message>
    <message>
        <source>名称%1</source>
        <translation>Name %1</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>选择保存目录</source>
        <translation>Choose the save folder</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>基础设置</source>
        <translation>Basic settings</translation>
    </message>
    <message>
        <source>输入文件名前缀</source>
        <translation>File name prefix</translation>
    </message>
    <message>
        <source>文件名前缀:</source>
        <translation>File name prefix:</translation>
    </message>
    <message>
        <source>保存路径</source>
        <translation>Save folder</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>浏览保存路径</source>
        <translation>Browse for the save folder</translation>
    </message>
    <message>
        <source>保存路径:</source>
        <translation>Save folder:</translation>
    </message>
    <message>
        <source>显示 %1</source>
        <translation>Show %1</translation>
    </message>
    <message>
        <source>仅前缀：前缀_序号.png</source>
        <translation>Prefix only: prefix_n.png</translation>
    </message>
    <message>
        <source>前缀+时间：前缀_时间_序号.png</source>
        <translation>Prefix and time: prefix_time_n.png</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>导出设置</source>
        <translation>Export settings</translation>
    </message>
</context>
<context>
    <name>ShapePreview</name>
    <message>
        <source>拖到图片上添加选区；按空格键或回车键在画布中央添加</source>
        <translation>Drag onto the image to add a selection; Space or Enter adds one in the middle of the canvas</translation>
    </message>
</context>
<context>
    <name>ShapeType</name>
    <message>
        <source>正方形</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>矩形</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>圆形</source>
        <translation>Circle</translation>
    </message>
</context>
</TS>
