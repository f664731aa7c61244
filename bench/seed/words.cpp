/*
 * Holds the fixed vocabulary behind accessor functions. Each list is a function-local static,
 * built on the first call under the language's thread-safe initialization and then shared by const
 * reference, so callers neither copy nor free it. Entries are bare fragments: the text generator
 * adds the particles, spaces, punctuation and line breaks. Since words are drawn at random from
 * these lists, editing one can change the text a given seed produces.
 */
#include "words.h"

namespace lv::bench::words {

// Entries must not be empty or contain spaces. Title pads short titles with nouns until they reach
// 8 characters, and only a non-empty word brings that loop closer to its end.
const std::vector<std::string>& Nouns() {
  static const std::vector<std::string> v = {
      "问题",   "方法", "系统", "数据",   "服务器",   "项目",   "代码", "文档", "社区",
      "用户",   "功能", "性能", "接口",   "设计",     "架构",   "模块", "框架", "工具",
      "版本",   "环境", "配置", "日志",   "缓存",     "数据库", "网络", "请求", "页面",
      "组件",   "插件", "脚本", "算法",   "结构",     "流程",   "方案", "经验", "思路",
      "细节",   "结果", "原因", "目标",   "团队",     "同事",   "朋友", "时间", "周末",
      "早上",   "晚上", "城市", "生活",   "工作",     "学习",   "读书", "电影", "音乐",
      "旅行",   "咖啡", "相机", "照片",   "手机",     "电脑",   "键盘", "屏幕", "硬盘",
      "内存",   "线程", "进程", "容器",   "镜像",     "集群",   "节点", "索引", "事务",
      "连接",   "队列", "消息", "事件",   "任务",     "测试",   "部署", "监控", "权限",
      "账号",   "密码", "安全", "漏洞",   "补丁",     "更新",   "错误", "异常", "边界",
      "需求",   "产品", "体验", "界面",   "样式",     "布局",   "字体", "颜色", "图标",
      "动画",   "教程", "笔记", "总结",   "记录",     "回顾",   "计划", "习惯", "效率",
      "成本",   "质量", "标准", "规范",   "协议",     "格式",   "文件", "目录", "路径",
      "参数",   "变量", "函数", "对象",   "类型",     "指针",   "引用", "模板", "编译器",
      "调试器", "终端", "命令", "快捷键", "开源项目", "仓库",   "分支", "提交", "合并请求",
      "评审",   "讨论", "反馈", "建议",   "答案",     "历史",   "未来", "趋势", "行业",
      "市场",   "公司", "老板", "面试",   "简历",     "薪资",
  };
  return v;
}

// Clause puts a noun straight after the verb, with at most an adjective between, so each verb
// should take an object: "优化" and "缓存" join as "优化缓存". Some words, such as "测试", are also nouns,
// so a clause may repeat one.
const std::vector<std::string>& Verbs() {
  static const std::vector<std::string> v = {
      "解决", "优化", "分析", "整理", "实现", "支持", "处理", "讨论", "分享", "记录",
      "测试", "部署", "调整", "重构", "迁移", "升级", "替换", "比较", "选择", "学习",
      "理解", "尝试", "发现", "检查", "修复", "改进", "保持", "减少", "增加", "提高",
      "使用", "配置", "编写", "阅读", "调用", "监控", "验证", "设计", "维护", "发布",
      "拆分", "合并", "缓存", "压缩", "排查", "定位", "总结", "回顾", "推荐", "避免",
  };
  return v;
}

// Stored without "的", which the callers append: "新" becomes "新的". An entry that already ended in
// it would show it twice.
const std::vector<std::string>& Adjectives() {
  static const std::vector<std::string> v = {
      "简单", "复杂", "稳定", "高效", "常见", "重要", "清晰", "灵活", "可靠", "完整",
      "轻量", "新",   "旧",   "快速", "缓慢", "主流", "基础", "核心", "实用", "有趣",
      "合理", "安全", "现代", "传统", "具体", "通用", "额外", "默认", "详细", "优雅",
  };
  return v;
}

// Clause places these directly between subject and verb with no separator, as in "项目" + "正在" +
// "升级".
const std::vector<std::string>& Adverbs() {
  static const std::vector<std::string> v = {
      "已经", "正在", "经常", "总是", "可能", "必须", "应该", "需要", "终于", "其实",
      "一直", "马上", "逐步", "尽量", "同时", "只",   "也",   "还",   "都",   "先",
  };
  return v;
}

// Sentence adds the comma itself, so "首先" comes out as "首先，". An entry with its own punctuation
// would double it.
const std::vector<std::string>& Openers() {
  static const std::vector<std::string> v = {
      "首先",   "其次", "另外",     "因此",   "不过",     "但是",   "所以",
      "同时",   "最后", "总的来说", "实际上", "一般来说", "比如说", "换句话说",
      "说实话", "后来", "当时",     "现在",   "如果可以", "事实上",
  };
  return v;
}

// Callers supply the spaces around a term, so entries have none at their ends; the inner space of
// "VS Code" survives Clause's trimming. Paragraph also wraps terms in backticks, so a backtick
// inside an entry would end the code span early.
const std::vector<std::string>& TechTerms() {
  static const std::vector<std::string> v = {
      "Linux",      "Docker",     "Kubernetes", "PostgreSQL",    "MySQL",
      "Redis",      "Nginx",      "Git",        "GitHub",        "C++",
      "Go",         "Rust",       "Python",     "Java",          "JavaScript",
      "TypeScript", "React",      "Vue",        "Node.js",       "HTTP",
      "HTTPS",      "TCP",        "UDP",        "DNS",           "API",
      "REST",       "GraphQL",    "JSON",       "YAML",          "Markdown",
      "CSS",        "HTML",       "WebSocket",  "CDN",           "CI/CD",
      "SQL",        "NoSQL",      "Kafka",      "gRPC",          "WebAssembly",
      "LLVM",       "GCC",        "CMake",      "Vim",           "Emacs",
      "VS Code",    "macOS",      "Windows",    "Android",       "iOS",
      "SSD",        "CPU",        "GPU",        "TLS",           "OAuth",
      "JWT",        "Prometheus", "Grafana",    "Elasticsearch", "SQLite",
      "Bash",
  };
  return v;
}

// These are complete names rather than fragments, so compounds such as "性能优化" fit here, and
// TextGen does not draw from them. No name occurs twice; keep it so for callers that need distinct
// tags.
const std::vector<std::string>& TagTopics() {
  static const std::vector<std::string> v = {
      "后端",     "前端",     "数据库",   "运维",       "架构",     "算法",     "面试",
      "职场",     "读书",     "摄影",     "旅行",       "美食",     "健身",     "音乐",
      "电影",     "游戏",     "设计",     "产品",       "创业",     "理财",     "开源",
      "安全",     "网络",     "性能优化", "并发",       "分布式",   "微服务",   "容器化",
      "云计算",   "人工智能", "机器学习", "数据分析",   "移动开发", "桌面应用", "嵌入式",
      "硬件",     "键盘",     "效率工具", "写作",       "英语",     "编程入门", "代码规范",
      "测试",     "调试",     "重构",     "日志",       "监控",     "缓存",     "消息队列",
      "搜索",     "编译原理", "操作系统", "计算机网络", "数据结构", "设计模式", "函数式编程",
      "类型系统", "内存管理", "多线程",   "异步编程",   "生活",     "随笔",     "日记",
      "思考",     "心得",     "教程",     "笔记",       "问答",     "求助",     "分享",
      "新手",     "经验",     "踩坑",     "工具推荐",   "资源",     "周报",     "年终总结",
      "学习方法", "时间管理", "远程办公",
  };
  return v;
}

// Each entry is one line without its newline, which Body adds. Lines are picked independently, so
// a block may mix languages and leave braces open. No entry contains a triple backtick, which
// could close the fence early. The escapes belong to C++: the echo line reaches the body with
// single backslashes.
const std::vector<std::string>& CodeLines() {
  static const std::vector<std::string> v = {
      "int main() {",
      "  std::vector<int> items{1, 2, 3};",
      "  for (auto& x : items) x *= 2;",
      "  return 0;",
      "}",
      "func main() {",
      "\tfmt.Println(\"hello\")",
      "if err != nil {",
      "\treturn err",
      "SELECT id, title FROM posts WHERE status = 'approved' ORDER BY id DESC LIMIT 20;",
      "CREATE INDEX idx_posts_user ON posts (user_id);",
      "docker compose up -d",
      "git rebase -i HEAD~3",
      "sudo systemctl restart nginx",
      "const res = await fetch('/api/posts');",
      "console.log(res.status);",
      "def handler(event):",
      "    return {\"ok\": True}",
      "let v: Vec<u32> = (0..10).collect();",
      "# 注释：这里先检查配置",
      "echo \"path\\to\\file\"",
      "kubectl get pods -n default",
  };
  return v;
}

// Body writes the name right after the opening backticks, so it must hold no line break. It is
// drawn separately from the lines, so "sql" may head a block of Go.
const std::vector<std::string>& CodeLangs() {
  static const std::vector<std::string> v = {"cpp", "go",     "sql",  "bash",
                                             "js",  "python", "rust", ""};
  return v;
}

}  // namespace lv::bench::words
