// The host's own folders: the draft-image folder and the example vault.
#include <tova/files/atomic_write.h>
#include <tova/files/file_commands.h>
#include <tova/files/text_decode.h>

#include "os_error.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tova::files {

namespace {

struct ExampleFile {
  const char* relative_path;
  const char* text;
};

// Written in this order; the entry document first.
constexpr ExampleFile kExampleFiles[] = {
    {"wiki-example.md",
     R"md(# Wikilink 工作区示例

这是一个示例工作区（vault）：一个装着 Markdown 文件的文件夹。打开后，左侧边栏以文件树列出其中的全部文档，点击即可打开；边栏的第二个标签页显示反向链接。

用两对方括号把页面名括起来，就能在文档之间跳转；在页面名后加一条竖线，可以写上要显示的文字。下面每一节都是可以点击的例子。

## 文档内跳转

以 # 开头的链接跳到本文档中的标题：[[#核心概念]]。也可以换一种显示文字：[[#核心概念|看这里]]。

## 跨文件链接（点击在新标签打开）

- 同一文件夹中的页面：[[术语表]]
- 子文件夹中的页面：[[注意力机制]]

只需写文件名（不带 .md），无论文件在哪个子文件夹里都能找到。

## 反向链接

打开术语表后切换到边栏的“反向链接”标签页，会列出所有链接到它的文档：本页、概念/注意力机制.md 和 笔记/ideas.md。

## 语法排斥（不会被误伤）

- 行内代码中的嵌入写法 `![[图片.png]]` 不是 Wikilink。
- 方括号名称后紧跟圆括号网址是普通 Markdown 链接：[[示例网站]](https://example.com)
- 转义写法 `\[[不是链接]]` 同样不会被识别。

## 核心概念

Wikilink 把零散的笔记连成一张网：每个页面都能链接到其他页面，也能看到哪些页面链接了它。
)md"},
    {"术语表.md",
     R"md(# 术语表

## 注意力机制

让模型在处理每个位置时，按相关程度为输入的各部分分配权重的方法。详见 [[注意力机制]]。

返回：[[wiki-example|入口]]
)md"},
    {"概念/注意力机制.md",
     R"md(# 注意力机制

注意力机制根据查询与键的相似度计算权重，再用这些权重对值加权求和。

相关：[[术语表]]

返回：[[wiki-example|入口]]
)md"},
    {"笔记/ideas.md",
     R"md(# 想法

- 把读书笔记整理成互相链接的卡片，从 [[wiki-example|入口文档]] 开始。
- 每周回顾一次反向链接，找出值得合并的页面。

相关：[[术语表]]
)md"},
};

}  // namespace

JsonResult draft_images_base(const HostFolders& folders) {
  const fs::path folder = folders.draft_images();
  if (folders.app_data_in_temp) {
    if (auto ready = folders.prepare_temp(); !ready) return fail("创建目录失败: " + ready.error);
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("创建目录失败: " + detail::os_error_text(ec));
  return json(path_text(folder));
}

JsonResult create_wiki_example(const HostFolders& folders) {
  const fs::path vault = folders.example_vault();
  if (auto ready = folders.prepare_temp(); !ready) return fail("创建示例目录失败: " + ready.error);
  std::error_code ec;
  fs::create_directories(vault, ec);
  if (ec) return fail("创建示例目录失败: " + detail::os_error_text(ec));
  for (const ExampleFile& file : kExampleFiles) {
    const fs::path path = vault / fs::path(file.relative_path);
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail("创建目录失败: " + detail::os_error_text(ec));
    if (auto written = write_atomic(path, file.text); !written)
      return fail("写入失败: " + written.error);
  }
  return json(path_text(vault));
}

}  // namespace tova::files
